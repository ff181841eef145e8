// The DOSBox runner (see DosBox.h).
#include "DosBox.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/common/Common.h"

namespace fs = std::filesystem;

namespace dosbox {

namespace {

// Runs DOS command lines in a DOSBox process of its own and brings back the exit code, the screen
// and the times at which files were written. Run has PrepareRunner fill Dir/RUNNER, adds the batch
// from CaseBatch, forks DOSBox and waits for its end or the timeout, then ReadResults picks up
// what the batch left in the same directory. Because that directory is emptied first, runs that
// overlap need different Dir values. The configuration, log and home directory are in a temporary
// directory that is removed after the run.
const char* const Config =
    "[sdl]\nfullscreen=false\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    // A fixed, modest speed: DOSBox drops the time of a millisecond slice it
    // could not emulate in time, so its clock, which the waits go by, falls
    // behind the host's on a busy host; "max" makes it happen all the time.
    "[cpu]\ncore=auto\ncycles=fixed 10000\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
    "[ipx]\nipx=false\n"
    "[dos]\nxms=true\nems=true\numb=true\n";

}  // namespace

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush comes before the test so that an error in writing buffered text is seen too.
    return bool(out.flush());
}

// DOS lines end in CR LF.
std::string CaseBatch(const Options& o, const std::string& runner, const std::string& label)
{
    std::string b;
    if (o.Clear) b += "cls\r\n";
    if (!o.Keys.empty()) b += "KEYIN " + o.Keys + "\r\n";
    for (const std::string& line : o.Lines) b += line + "\r\n";
    const std::string exitFile = " >" + runner + "\\EXIT.TXT\r\n";
    // In both forms the exit code is saved before SCRDUMP runs, because a program that ends sets
    // ERRORLEVEL anew.
    if (label.empty()) {
        // The shell expands %ERRORLEVEL% (FreeCOM does): one line.
        return b + "echo %ERRORLEVEL%" + exitFile + "SCRDUMP " + runner + "\\SCREEN.BIN\r\n";
    }
    // The exit code of the last line, through IF ERRORLEVEL (true for that
    // code or any higher one), into EXIT.TXT.
    for (int code = 255; code >= 1; --code)
        b += "if errorlevel " + std::to_string(code) + " goto " + label + std::to_string(code) + "\r\n";
    // Reached when none of the tests jumped, so the code is 0. The tests must go downwards: for
    // exit code 3, those for 255 to 4 fail and the one for 3 jumps to E3, while an upward order
    // would stop at 1.
    b += "echo 0" + exitFile + "goto " + label + "DONE\r\n";
    for (int code = 255; code >= 1; --code)
        b += ":" + label + std::to_string(code) + "\r\necho " + std::to_string(code) + exitFile + "goto " + label +
             "DONE\r\n";
    b += ":" + label + "DONE\r\nSCRDUMP " + runner + "\\SCREEN.BIN\r\n";
    return b;
}

bool PrepareRunner(const Options& o, std::string* log)
{
    const std::string runner = o.Dir + "/RUNNER";
    std::error_code ec;
    // An EXIT.TXT or SCREEN.BIN left by an earlier run would otherwise pass for this run's result.
    fs::remove_all(runner, ec);
    fs::create_directories(runner, ec);
    std::vector<std::string> programs = {DoorCom(), ProgramCom("KEYIN"), ProgramCom("SCRDUMP"), ProgramCom("FILL")};
    programs.insert(programs.end(), o.Programs.begin(), o.Programs.end());
    for (const std::string& p : programs) {
        // Only the file name is kept, so an extra program named like a standard one replaces it.
        fs::copy_file(p, runner + "/" + fs::path(p).filename().string(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *log = "cannot copy " + p + ": " + ec.message();
            return false;
        }
    }
    return true;
}

void ReadResults(const std::string& runner, Result& result)
{
    const std::string exitText = ReadFile(runner + "/EXIT.TXT");
    // Without an EXIT.TXT the code stays at -1, which Run counts as unfinished.
    if (!exitText.empty()) result.ExitCode = atoi(exitText.c_str());
    result.Dump = DumpOf(runner + "/SCREEN.BIN", &result.CursorRow, &result.CursorCol);
    result.AllRows = DumpOf(runner + "/SCREEN.BIN", nullptr, nullptr, true, &result.Rows);
}

std::string DoorCom() { return NODEGLASS_COM; }

std::string ProgramCom(const std::string& name) { return std::string(DOS_PROGS_DIR) + "/" + name + ".COM"; }

std::string DumpOf(const std::string& path, int* cursorRow, int* cursorCol, bool allRows, int* rows)
{
    const std::string bytes = ReadFile(path);
    // 25 rows of 80 two-byte cells make 4000 bytes, and the cursor's row and column make 4002.
    if (bytes.size() < 4002) return std::string();
    int count = bytes.size() > 4002 ? uint8_t(bytes[4002]) : 25;
    // 50 rows need 4003 + 25 * 160 = 8003 bytes; a shorter file is read as 25 rows.
    if (count < 25 || bytes.size() < size_t(4003 + (count - 25) * 160)) count = 25;
    if (rows != nullptr) *rows = count;
    if (!allRows) count = 25;
    // Cell (r, c): the top 25 rows first, the rest after the three bytes.
    auto cell = [&](int r, int c) -> size_t { return size_t(2 * (r * 80 + c) + (r >= 25 ? 3 : 0)); };
    std::string out;
    char utf8[3];
    for (int r = 0; r < count; ++r) {
        // A character can take up to three bytes in UTF-8, so a text line has 80 characters but
        // perhaps more bytes.
        for (int c = 0; c < 80; ++c) out.append(utf8, size_t(Cp437ToUtf8(uint8_t(bytes[cell(r, c)]), utf8)));
        out += '\n';
    }
    static const char Hex[] = "0123456789ABCDEF";
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < 80; ++c) {
            uint8_t a = uint8_t(bytes[cell(r, c) + 1]);
            out += Hex[a >> 4];
            out += Hex[a & 15];
        }
        out += '\n';
    }
    if (cursorRow != nullptr) *cursorRow = uint8_t(bytes[4000]);
    if (cursorCol != nullptr) *cursorCol = uint8_t(bytes[4001]);
    return out;
}

Result Run(const Options& o)
{
    Result result;
    char tmpl[] = "/tmp/ngdosbox-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        result.Log = "mkdtemp failed";
        return result;
    }
    const std::string own = tmpl;
    const std::string runner = o.Dir + "/RUNNER";
    if (!PrepareRunner(o, &result.Log)) return result;
    std::string config = Config;
    // The defaults end inside [dos], so a setting for another section needs its section header in
    // the line before it.
    for (const std::string& line : o.ConfigLines) config += line + "\n";
    if (!WriteFile(own + "/dosbox.conf", config) || !WriteFile(runner + "/RUN.BAT", "@echo off\r\n" + CaseBatch(o, "C:\\RUNNER", "E"))) {
        result.Log = "cannot write the run's files";
        return result;
    }

    // The watch starts after the runner's own files are written and before the fork, so it reports
    // what the batch writes from its first line on. It is non-blocking so that the read loop below
    // ends once the queue is empty.
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) inotify_add_watch(watch, runner.c_str(), IN_CLOSE_WRITE);

    const std::string logPath = own + "/dosbox.log";
    const double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (null >= 0) dup2(null, 0);
        setenv("HOME", own.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string mount = "mount c \"" + o.Dir + "\"";
        execlp("dosbox", "dosbox", "-conf", (own + "/dosbox.conf").c_str(), "-noconsole", "-c", mount.c_str(),
               "-c", "c:", "-c", "set PATH=C:\\RUNNER;Z:\\", "-c", "call C:\\RUNNER\\RUN.BAT", "-c", "exit",
               static_cast<char*>(nullptr));
        // Reached only when DOSBox could not be started. _exit leaves the buffers copied from the
        // parent unflushed, and the missing screen keeps Finished false.
        _exit(127);
    }
    if (pid < 0) {
        result.Log = "fork failed";
        if (watch >= 0) close(watch);
        return result;
    }
    // The child's end and the written files, each as it happens.
    int ended = int(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        double left = start + o.TimeoutSeconds - Now();
        if (left <= 0) {
            // The killed child is still waited for, so no zombie stays; reaped stays false and so
            // does Finished.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.Log = "DOSBox did not finish within " + std::to_string(o.TimeoutSeconds) + " s\n";
            break;
        }
        // poll skips a negative descriptor, so either one may have failed to open.
        pollfd p[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
        // Without a process descriptor the child's end is looked for once a second.
        int timeout = ended >= 0 ? int(left * 1000) + 1 : 1000;
        // The extra millisecond in the timeout makes up for the cut fraction, so the loop does not
        // spin just before the deadline.
        poll(p, 2, timeout);
        const double at = Now() - start;
        if (watch >= 0) {
            alignas(inotify_event) char buf[4096];
            ssize_t n;
            while ((n = read(watch, buf, sizeof buf)) > 0) {
                for (char* e = buf; e < buf + n;) {
                    inotify_event* ev = reinterpret_cast<inotify_event*>(e);
                    if (ev->len > 0) {
                        std::string name(ev->name);
                        // The first close of a file counts; later writes to the same name do not
                        // move its time.
                        if (result.Written.count(name) == 0) result.Written[name] = at;
                    }
                    // Events vary in size: the name field, with its padding, follows the fixed
                    // part.
                    e += sizeof(inotify_event) + ev->len;
                }
            }
        }
        // After a wake-up for a file the child is usually still running, so this must not block.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) reaped = true;
    }
    result.Seconds = Now() - start;
    if (ended >= 0) close(ended);
    if (watch >= 0) close(watch);
    result.Log += ReadFile(logPath);
    std::error_code ec;
    fs::remove_all(own, ec);

    ReadResults(runner, result);
    // A timeout, a death by signal, a missing screen or a missing exit code each make the run
    // unfinished.
    result.Finished = reaped && WIFEXITED(status) && !result.Dump.empty() && result.ExitCode >= 0;
    return result;
}

// Splits at the first blank, so "A 1 2" gives A the value "1 2". Lines without a blank are
// skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> Counts(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t blank = line.find(' ');
        if (blank != std::string::npos) out[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return out;
}

}  // namespace dosbox
