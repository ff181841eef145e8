// The FreeDOS runner (see FreeDos.h).
#include "FreeDos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Boots FreeDOS in qemu for a list of runs and gathers what each leaves behind. Run builds the
// disk images in a temporary directory, filling them through mtools, and writes one batch that
// goes through the runs and marks where each begins. Watch then reads the guest's lines from a
// pipe, passes monitor orders on to Monitor and reaps qemu. The images must be complete before
// qemu opens them, and files are copied back only after it has ended. The run number k, from 1,
// ties a run's directory C:\Ck to its marks and its place in Boot.Runs.
extern char** environ;

namespace fs = std::filesystem;

namespace freedos {

namespace {

const char* const Floppy = "freedos-boot-1440k.img";

// C: is a hard disk of 64 cylinders, 16 heads and 63 sectors a track (some
// 32 MB), one FAT partition from the second track on.
const uint32_t Heads = 16, Sectors = 63, Cylinders = 64;
// 16 * 63 * 64 = 64512 sectors of 512 bytes, 33030144 bytes in all.
const uint32_t DiskSectors = Heads * Sectors * Cylinders;
const uint32_t PartitionStart = Sectors;

using dosbox::Now;
using dosbox::ReadFile;
using dosbox::WriteFile;

// Runs a program to its end with its output into `log`; true on exit code 0.
bool Tool(const std::vector<std::string>& args, std::string& log, const std::string& outputTo = "")
{
    std::vector<char*> argv;
    // argv points into the strings of this copy, so it must not change before the spawn.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    char tmpl[] = "/tmp/ngfreedos-out-XXXXXX";
    int out = mkstemp(tmpl);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!outputTo.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outputTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    // After stdout's redirection: with `outputTo` set, the file gets the output alone and the
    // messages still reach `log`.
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 2);
    pid_t pid;
    // Stays -1 when the program cannot be started, which WIFEXITED does not take for an exit, so
    // Tool returns false.
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (out >= 0) {
        close(out);
        std::string said = ReadFile(tmpl);
        unlink(tmpl);
        // A program that succeeds leaves nothing in `log`; a failure leaves its command line and
        // what it said.
        if (status != 0) {
            log += args[0];
            for (size_t i = 1; i < args.size(); ++i) log += " " + args[i];
            log += ": " + said + "\n";
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The master boot record's partition entry: its first and last sector as
// cylinder, head and sector, type 06h (FAT16 from 32 MB on and below, as
// DOS makes them; mformat chooses the FAT's size).
void PutChs(uint8_t* at, uint32_t lba)
{
    // Cylinders and heads count from 0, sectors from 1. Sector 63, the partition's first, is
    // cylinder 0, head 1, sector 1; the last, 64511, is cylinder 63, head 15, sector 63.
    const uint32_t c = lba / (Heads * Sectors), h = lba / Sectors % Heads, s = lba % Sectors + 1;
    at[0] = uint8_t(h);
    // The sector takes the low six bits; bits 8 and 9 of the cylinder go into the top two, as the
    // third byte holds only its low eight.
    at[1] = uint8_t((s & 63) | ((c >> 2) & 0xC0));
    at[2] = uint8_t(c);
}

// Writes the partition table by hand and has mformat make the file system inside the partition.
// The geometry given to mformat must be the one PutChs counts with.
bool MakeDisk(const std::string& path, std::string& log)
{
    uint8_t mbr[512] = {};
    uint8_t* entry = mbr + 446;
    PutChs(entry + 1, PartitionStart);
    entry[4] = 0x06;
    PutChs(entry + 5, DiskSectors - 1);
    const uint32_t start = PartitionStart, count = DiskSectors - PartitionStart;
    for (int i = 0; i < 4; ++i) {
        // Start and length are stored low byte first, whatever the host's byte order: 63 and 64512
        // - 63 = 64449.
        entry[8 + i] = uint8_t(start >> (8 * i));
        entry[12 + i] = uint8_t(count >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
        // Writing just the last byte gives the file its full size; the gap before it reads as
        // zeros.
        out.seekp(std::streamoff(DiskSectors) * 512 - 1);
        out.put('\0');
        if (!out) {
            log += "cannot write " + path + "\n";
            return false;
        }
    }
    // "@@32256" (63 * 512) makes mtools start at the partition instead of the boot record, and -H
    // stores the same 63 sectors as lying before it.
    return Tool({"mformat", "-i", path + "@@" + std::to_string(PartitionStart * 512), "-T", std::to_string(count), "-h",
                 std::to_string(Heads), "-s", std::to_string(Sectors), "-H", std::to_string(PartitionStart), "::"},
                log);
}

// Copies whole trees (-s) and replaces what is there without asking (-o). `from` must not be
// empty: mcopy would then take `to` for its source.
bool Put(const std::string& image, const std::vector<std::string>& from, const std::string& to, std::string& log)
{
    std::vector<std::string> args = {"mcopy", "-s", "-o", "-i", image};
    args.insert(args.end(), from.begin(), from.end());
    args.push_back(to);
    return Tool(args, log);
}

// What a directory holds, as paths for mcopy.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    // With `ec`, a directory that cannot be opened gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().string());
    return out;
}

// Sends a command to qemu's monitor, then Enter to the guest's keyboard,
// and waits for the monitor's prompt after both: it does them in order, so
// a PAUSE after the mark goes on only once the command is done.
void Monitor(const std::string& socketPath, const std::string& command, std::string& log)
{
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    // The socket's path must fit into sun_path, so TMPDIR has to be short enough for it.
    snprintf(at.sun_path, sizeof at.sun_path, "%s", socketPath.c_str());
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        log += "cannot reach qemu's monitor at " + socketPath + "\n";
        if (s >= 0) close(s);
        return;
    }
    const std::string text = command + "\nsendkey ret\n";
    if (write(s, text.data(), text.size()) != ssize_t(text.size())) log += "qemu's monitor took no command\n";
    // The greeting's prompt, then one after each command.
    std::string said;
    char buf[4096];
    pollfd p = {s, POLLIN, 0};
    // Counts over all the text so far, as a prompt can arrive split between two reads.
    auto prompts = [&] {
        size_t n = 0;
        for (size_t i = said.find("(qemu)"); i != std::string::npos; i = said.find("(qemu)", i + 1)) ++n;
        return n;
    };
    // Three prompts mean that both commands are done. The 30 s apply to each wait for more text,
    // not to the whole exchange.
    while (prompts() < 3 && poll(&p, 1, 30000) == 1) {
        ssize_t n = read(s, buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
    }
    close(s);
}

// Reads qemu's debug lines until it ends or the time is up; true when it
// ended on its own. A line "mark monitor CMD TICK" sends CMD to the monitor.
bool Watch(pid_t pid, int lines, const Machine& m, const std::string& monitor, double deadline, Boot& boot,
           int& status)
{
    // The descriptor becomes readable when qemu ends, so one poll can wait for the pipe and the
    // process together. Where the call fails, the loop polls every 200 ms and asks waitpid
    // instead.
    int ended = int(syscall(SYS_pidfd_open, pid, 0));
    std::string partial;
    bool open = true, reaped = false;
    while (!reaped) {
        const double left = deadline - Now();
        if (left <= 0) {
            // `reaped` stays false here, which is how the caller learns of the timeout; the
            // waitpid still collects the killed process.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            boot.Log += "qemu did not finish within " + std::to_string(m.TimeoutSeconds) + " s\n";
            break;
        }
        // poll skips a negative descriptor, so a pipe read to its end no longer wakes the loop.
        pollfd p[2] = {{open ? lines : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        // The added millisecond rounds up: with 0.4 ms left the wait is 1 ms, not a spin on 0.
        poll(p, 2, ended >= 0 ? int(left * 1000) + 1 : 200);
        if (open && (p[0].revents & (POLLIN | POLLHUP))) {
            char buf[4096];
            ssize_t n = read(lines, buf, sizeof buf);
            if (n <= 0) {
                open = false;
            } else {
                // A read can end in the middle of a line or hold several; the unfinished rest
                // waits in `partial` for the next read.
                partial.append(buf, size_t(n));
                size_t nl;
                while ((nl = partial.find('\n')) != std::string::npos) {
                    std::string line = partial.substr(0, nl);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    partial.erase(0, nl + 1);
                    // Called before the monitor order is carried out, so the callback sees the
                    // mark while the order is still to come.
                    if (m.OnLine) m.OnLine(line, pid);
                    const std::string order = "mark monitor ";
                    // Takes the text between the prefix and the last space: "mark monitor eject -f
                    // floppy1 512" gives "eject -f floppy1". With no command, as in "mark monitor
                    // 512", the last space belongs to the prefix and nothing is sent.
                    if (line.rfind(order, 0) == 0 && line.rfind(' ') > order.size())
                        Monitor(monitor, line.substr(order.size(), line.rfind(' ') - order.size()), boot.Log);
                    boot.Lines.push_back(line);
                }
            }
        }
        // The pipe is read to its end before the process is reaped.
        if (!open || ended < 0) reaped = waitpid(pid, &status, open ? WNOHANG : 0) == pid;
    }
    if (ended >= 0) close(ended);
    // A last line without a line end is kept too, though OnLine does not get it.
    if (!partial.empty()) boot.Lines.push_back(partial);
    return reaped;
}

}  // namespace

std::string Folder()
{
    const char* dir = getenv("NODEGLASS_FREEDOS");
    if (dir == nullptr || *dir == 0) return std::string();
    std::error_code ec;
    // A relative setting is resolved against the current directory at the time of the call.
    const std::string path = fs::absolute(dir, ec).string();
    if (!fs::is_regular_file(path + "/" + Floppy, ec) || !fs::is_regular_file(path + "/SHARE.COM", ec))
        return std::string();
    return path;
}

std::string ProgramCom(const std::string& name) { return std::string(FREEDOS_PROGS_DIR) + "/" + name + ".COM"; }

// When the preparation or the start of qemu fails, the Boot comes back with Runs empty and the
// reason in Log, so look at Finished or the size of Runs before indexing it.
Boot Run(const Machine& m, const std::vector<dosbox::Options>& runs)
{
    Boot boot;
    const std::string folder = Folder();
    if (folder.empty()) {
        boot.Log = Missing;
        return boot;
    }
    const char* tmp = getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ngfreedos-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        boot.Log = "mkdtemp failed";
        return boot;
    }
    const std::string own = pattern;
    const std::string floppy = own + "/A.IMG", disk = own + "/C.IMG";
    const std::string c = disk + "@@" + std::to_string(PartitionStart * 512);
    std::string& log = boot.Log;
    std::error_code ec;
    // `log` refers to boot.Log, so the Boot returned here carries the reason along with the tools'
    // messages.
    auto failed = [&](const std::string& why) {
        log += why + "\n";
        fs::remove_all(own, ec);
        return boot;
    };
    fs::copy_file(folder + "/" + Floppy, floppy, ec);
    // The copy can take over a read-only mode from the source, and mcopy still has to write to it.
    fs::permissions(floppy, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec || !MakeDisk(disk, log)) return failed("cannot make the disks");

    // C:\BIN, the run directories and their batches, then the boot's.
    const std::string bin = own + "/BIN";
    fs::create_directories(bin, ec);
    for (const std::string& p : {ProgramCom("SPAWN"), ProgramCom("LOCKLOG"), std::string(NGCHECK_COM),
                                 folder + "/SHARE.COM"})
        fs::copy_file(p, bin + "/" + fs::path(p).filename().string(), ec);
    if (ec || !Put(c, {bin}, "::", log)) return failed("cannot fill C:\\BIN");
    // PATH is set before the Start lines, so that "SHARE" or "LOCKLOG" is found in C:\BIN by its
    // bare name.
    std::string batch = "@echo off\r\nC:\r\nSET PATH=C:\\BIN\r\n";
    for (const std::string& line : m.Start) batch += line + "\r\n";
    for (size_t k = 1; k <= runs.size(); ++k) {
        const dosbox::Options& o = runs[k - 1];
        const std::string name = "C" + std::to_string(k), dos = "C:\\" + name;
        // Comes before the copy, so that the RUNNER directory goes to C:\Ck with the rest of Dir.
        if (!dosbox::PrepareRunner(o, &log)) return failed("cannot prepare " + o.Dir);
        if (!Tool({"mmd", "-i", c, "::" + name}, log) || !Put(c, Entries(o.Dir), "::" + name, log))
            return failed("cannot copy " + o.Dir);
        // The drive is set first because CD does not change it. RUNNER stands ahead of BIN, so a
        // run's own program wins over one of the same name there.
        batch += "C:\r\nCD \\" + name + "\r\nSET RUNNER=" + dos + "\\RUNNER\r\nSET PATH=" + dos +
                 "\\RUNNER;C:\\BIN\r\nSPAWN /M run " + std::to_string(k) + "\r\n" +
                 dosbox::CaseBatch(o, dos + "\\RUNNER", "") + "C:\r\n";
    }
    // The "runs done" mark closes the last run's lines, as the next run's mark does for the
    // others.
    batch += "SET PATH=C:\\BIN\r\nSPAWN /M runs done\r\nSPAWN /Q 0\r\n";
    // RUN.BAT is started without CALL, so control does not come back to AUTOEXEC.BAT.
    if (!WriteFile(own + "/RUN.BAT", batch) || !WriteFile(own + "/AUTOEXEC.BAT", "@C:\\RUN.BAT\r\n") ||
        !Put(c, {own + "/RUN.BAT"}, "::", log) || !Put("" + floppy, {own + "/AUTOEXEC.BAT"}, "::", log))
        return failed("cannot write the batch files");
    if (!m.Version.empty()) {
        const std::string config = own + "/CONFIG.SYS";
        // The floppy's own CONFIG.SYS is read out, gets one more line and replaces the old one, so
        // its other settings stay.
        if (!Tool({"mtype", "-i", floppy, "::CONFIG.SYS"}, log, config) ||
            !WriteFile(config, ReadFile(config) + "VERSION=" + m.Version + "\r\n") || !Put(floppy, {config}, "::", log))
            return failed("cannot set the DOS version");
    }

    // With -no-reboot a guest that resets ends qemu instead of going through the batch again. The
    // debug port's bytes go to qemu's stdout, which is the pipe Watch reads.
    std::vector<std::string> args = {"qemu-system-i386", "-display", "none", "-m", "16", "-no-reboot", "-boot", "a",
                                     "-drive", "if=floppy,index=0,format=raw,file=" + floppy,
                                     "-drive", "if=ide,index=0,format=raw,file=" + disk,
                                     "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                     "-chardev", "stdio,id=dbg", "-device", "isa-debugcon,iobase=0xe9,chardev=dbg",
                                     "-serial", "none", "-parallel", "none", "-net", "none",
                                     "-rtc", "base=localtime"};
    const std::string monitor = own + "/monitor";
    // wait=off lets the guest boot without a monitor client; Monitor connects anew for each order.
    args.insert(args.end(), {"-monitor", "unix:" + monitor + ",server=on,wait=off"});
    // The second drive holds a blank floppy at boot, so that DOS counts two
    // drives (an empty drive at boot makes B: a second name of A:); a run
    // takes the disk out before DOS first reads it.
    if (m.DriveB) {
        if (!Tool({"mformat", "-C", "-f", "1440", "-i", own + "/B.IMG", "::"}, log)) return failed("cannot make B:");
        args.insert(args.end(), {"-drive", "if=floppy,index=1,format=raw,file=" + own + "/B.IMG"});
    }
    // Without access to KVM qemu emulates the processor, which is slower but needs no rights.
    if (access("/dev/kvm", R_OK | W_OK) == 0) args.insert(args.end(), {"-accel", "kvm"});
    // From here on `args` must not grow, as argv points into its strings.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return failed("pipe failed");
    const std::string qemuLog = own + "/qemu.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // qemu's messages go to a file of their own, so they do not mix with the guest's lines.
    posix_spawn_file_actions_addopen(&actions, 2, qemuLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    const double start = Now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end, or the pipe would never report its end after qemu
    // is gone.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return failed("cannot start qemu-system-i386");
    }
    int status = 0;
    const bool ended = Watch(pid, pipeFds[0], m, monitor, start + m.TimeoutSeconds, boot, status);
    close(pipeFds[0]);
    boot.Seconds = Now() - start;
    log += ReadFile(qemuLog);
    // SPAWN /Q 0: qemu's exit status is (0 << 1) | 1.
    boot.Finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 1;

    // Each run's directory back into its Dir, and its lines.
    size_t line = 0;
    for (size_t k = 1; k <= runs.size(); ++k) {
        const dosbox::Options& o = runs[k - 1];
        Result r;
        // Dir is emptied first, so a file that the run deleted is gone here too. If the copy back
        // fails, Dir stays empty and the log says so.
        for (const auto& e : Entries(o.Dir)) fs::remove_all(e, ec);
        if (!Tool({"mcopy", "-s", "-n", "-i", c, "::C" + std::to_string(k) + "/*", o.Dir}, log))
            log += "cannot copy C:\\C" + std::to_string(k) + " back\n";
        dosbox::ReadResults(o.Dir + "/RUNNER", r);
        // The space after the number keeps "run 1 " from matching "mark run 10 ".
        const std::string from = "mark run " + std::to_string(k) + " ";
        const std::string to = k < runs.size() ? "mark run " + std::to_string(k + 1) + " " : "mark runs done ";
        while (line < boot.Lines.size() && boot.Lines[line].rfind(from, 0) != 0) ++line;
        // Starts after the run's own mark and stops on the next one, where the next pass begins
        // its search. If the run's mark never came, `line` is past the end and this run and those
        // after it get no Marks.
        for (++line; line < boot.Lines.size() && boot.Lines[line].rfind(to, 0) != 0; ++line)
            r.Marks.push_back(boot.Lines[line]);
        // A boot cut short leaves all its runs unfinished, even those that had completed before.
        r.Finished = boot.Finished && !r.Dump.empty() && r.ExitCode >= 0;
        r.Seconds = boot.Seconds;
        // A copy of the log so far: trouble in copying back a later run is not in it.
        r.Log = log;
        boot.Runs.push_back(r);
    }
    fs::remove_all(own, ec);
    return boot;
}

}  // namespace freedos
