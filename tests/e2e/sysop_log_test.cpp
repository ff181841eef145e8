// The sysop's log line end to end: the real cause of each mistake a sysop
// makes in setting a BBS up, every open tried in order; texts from the BBS
// files quoted and escaped, so that none can add or hide a line; and the
// line never lost: the system log when the log file cannot be opened,
// standard error when there is no system log and standard error is not the
// caller's line, and never the caller's screen.
//
// The door runs on pipes here (standard input at its end at once), so each
// run that fails to open the BBS files ends straight away. The permission
// cases run as a user without rights: `nobody` when the tests run as root,
// else the test's own user. The destination cases run in a mount namespace
// of their own with an empty /dev, holding a system log socket of the
// test's or none.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "harness/IsolatedDoor.h"
#include "harness/Terminal.h"

namespace {

const char* const Door = NODEGLASS_BIN;
using Env = std::vector<std::pair<std::string, std::string>>;

using DoorRun = isolated::DoorEnd;

enum class Who { Root, WithoutRights };
enum class ErrTo { OwnPipe, CallersLine };

// Drops to `nobody` in a child, when the test runs as root.
bool DropRights()
{
    if (geteuid() != 0) return true;  // the test's own user has no rights over root's files
    const passwd* pw = getpwnam("nobody");
    if (pw == nullptr) return false;
    return setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 && setuid(pw->pw_uid) == 0;
}

// The door in `cwd` with `env` over the test's environment (ZARED, the log
// and drive settings and telnet removed first; LC_ALL=C.UTF-8 unless set).
isolated::DoorStart Start(const std::string& cwd, const Env& env, ErrTo err = ErrTo::OwnPipe)
{
    isolated::DoorStart s;
    s.Door = Door;
    s.Cwd = cwd;
    s.Unset = {"ZARED", "NODEGLASS_LOG", "NODEGLASS_TELNET", "NODEGLASS_DRIVE_C", "NODEGLASS_DRIVE_D"};
    s.Env = {{"LC_ALL", "C.UTF-8"}};
    s.Env.insert(s.Env.end(), env.begin(), env.end());
    s.ErrToOut = err == ErrTo::CallersLine;
    return s;
}

DoorRun RunDoor(const std::string& cwd, const Env& env, Who who = Who::Root)
{
    isolated::DoorStart s = Start(cwd, env);
    if (who == Who::WithoutRights) s.InChild = DropRights;
    s.LimitMs = e2e::DefaultTimeoutMs;  // a run that reaches the countdown takes its 16.8 s
    return isolated::RunDoor(s);
}

// A line of a log file or of standard error without its timestamp and
// process, the temporary directory written {tmp} and the user's id {uid}.
std::string LogText(const std::string& log, const std::string& tmp)
{
    static const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} nodeglass\\[[0-9]+\\]: (.*)\n");
    std::smatch m;
    if (!std::regex_match(log, m, line)) return "not one log line: " + log;
    std::string text = m[1];
    for (size_t at = text.find(tmp); at != std::string::npos; at = text.find(tmp, at)) text.replace(at, tmp.size(), "{tmp}");
    return std::regex_replace(text, std::regex("uid [0-9]+"), "uid {uid}");
}

// A BBS as a sysop sets one up: CONFIG.SL2 in the node's directory BBS,
// USER.SL2 and NODES.SL2 in its data directory BBS/DATA, every file and
// directory open to every user. `dataPath` is what CONFIG.SL2 names.
struct Bbs {
    e2e::TempDir Root;
    std::string Dir = Root.File("BBS");
    explicit Bbs(const std::string& dataPath, std::vector<std::string> configArgs = {})
    {
        configArgs.insert(configArgs.begin(), {"--no-user", "--no-nodes", "config.DataPath=" + dataPath});
        EXPECT_TRUE(e2e::MakeBbs(Dir, configArgs));
        EXPECT_TRUE(e2e::MakeBbs(Dir + "/DATA", {"--no-config"}));
        for (const std::string& p : {Root.Path(), Dir, Dir + "/DATA"}) chmod(p.c_str(), 0777);
        for (const char* f : {"/CONFIG.SL2", "/DATA/USER.SL2", "/DATA/NODES.SL2"}) chmod((Dir + f).c_str(), 0666);
    }
    std::string File(const std::string& name) const { return Dir + "/" + name; }
};

void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// The line's parts that every case of a BBS in the current directory shares.
const std::string NotOpened = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; node 1 of 1; )"
                              R"(CONFIG.SL2 found in the current directory; )";
const std::string ConfigTries = R"(tries: 1. search "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": found, 6858 bytes; )"
                                R"(2. open "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": opened; )";
const std::string NodesNotHere =
    R"(4. open "NODES.SL2", host path "{tmp}/BBS/NODES.SL2": No such file or directory (DOS code 2); directory "{tmp}/BBS")";

// The line of a BBS in BBS whose DataPath DATA2\ is not there.
const std::string NoDataLine =
    NotOpened + R"(DataPath "DATA2\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
    R"(3. open "DATA2\NODES.SL2", host path "{tmp}/BBS/DATA2/NODES.SL2": No such file or directory, )"
    R"("{tmp}/BBS/DATA2" does not exist (DOS code 3); )" + NodesNotHere;

struct Mistake {
    const char* What;
    const char* DataPath;
    std::vector<std::string> ConfigArgs;
    void (*Spoil)(const Bbs& bbs);
    Who As;
    Env Settings;  // {tmp} in a value is the temporary directory
    int Code;
    std::string Line;
};

TEST(SysopLog, NamesTheRealCauseOfEachMistake)
{
    const Mistake mistakes[] = {
        {"DataPath on a drive without a mapping", R"(D:\SL\DATA\)", {}, nullptr, Who::Root, {}, 0,
         NotOpened + R"(DataPath "D:\SL\DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "D:\SL\DATA\NODES.SL2", host path none (no drive mapping for D:, NODEGLASS_DRIVE_D is not set): )"
             R"(no such file (DOS code 2); )" + NodesNotHere},
        {"DataPath on the wrong drive", R"(D:\SL\DATA\)", {}, nullptr, Who::Root, {{"NODEGLASS_DRIVE_D", "{tmp}"}}, 0,
         NotOpened + R"(DataPath "D:\SL\DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "D:\SL\DATA\NODES.SL2", host path "{tmp}/SL/DATA/NODES.SL2": No such file or directory, )"
             R"("{tmp}/SL" does not exist (DOS code 3); )" + NodesNotHere},
        {"a data directory that is not there", R"(DATA2\)", {}, nullptr, Who::Root, {}, 0,
         NotOpened + R"(DataPath "DATA2\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATA2\NODES.SL2", host path "{tmp}/BBS/DATA2/NODES.SL2": No such file or directory, )"
             R"("{tmp}/BBS/DATA2" does not exist (DOS code 3); )" + NodesNotHere},
        {"a DataPath without its trailing backslash", "DATA", {}, nullptr, Who::Root, {}, 0,
         NotOpened + R"(DataPath "DATA" (it does not end in a backslash); UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATANODES.SL2", host path "{tmp}/BBS/DATANODES.SL2": No such file or directory (DOS code 2); )" +
             NodesNotHere},
        {"a data directory the door's user may not enter", R"(DATA\)", {},
         [](const Bbs& b) { Chmod(b.File("DATA"), 0700); }, Who::WithoutRights, {}, 0,
         NotOpened + R"(DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATA\NODES.SL2", host path "{tmp}/BBS/DATA/NODES.SL2": Permission denied, )"
             R"("{tmp}/BBS/DATA" may not be searched by this user (uid {uid}) (DOS code 5); )" + NodesNotHere},
        {"a read-only NODES.SL2", R"(DATA\)", {}, [](const Bbs& b) { Chmod(b.File("DATA/NODES.SL2"), 0444); },
         Who::Root, {}, 0,
         NotOpened + R"(DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATA\NODES.SL2", host path "{tmp}/BBS/DATA/NODES.SL2": read-only (no write permission bit) )"
             R"((DOS code 5); )" + NodesNotHere},
        {"a NODES.SL2 that the door's user may not write", R"(DATA\)", {},
         [](const Bbs& b) { Chmod(b.File("DATA/NODES.SL2"), 0644); }, Who::WithoutRights, {}, 0,
         NotOpened + R"(DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATA\NODES.SL2", host path "{tmp}/BBS/DATA/NODES.SL2": Permission denied, )"
             R"(this user (uid {uid}) may not read and write it (DOS code 5); )" + NodesNotHere},
        {"a USER.SL2 that the door's user may not write", R"(DATA\)", {},
         [](const Bbs& b) { Chmod(b.File("DATA/USER.SL2"), 0644); }, Who::WithoutRights, {}, 0,
         NotOpened + R"(DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" + ConfigTries +
             R"(3. open "DATA\NODES.SL2", host path "{tmp}/BBS/DATA/NODES.SL2": opened; )"
             R"(4. open "DATA\USER.SL2", host path "{tmp}/BBS/DATA/USER.SL2": Permission denied, )"
             R"(this user (uid {uid}) may not read and write it (DOS code 5); directory "{tmp}/BBS")"},
        {"a CONFIG.SL2 one byte short", R"(DATA\)", {"--config-size", "6857"}, nullptr, Who::Root, {}, 1,
         R"(wrong CONFIG.SL2, exit 1: the size check failed (6857 bytes found, 6858 wanted); )"
         R"("Version mismatch -- Please run CONFIG program"; node not known (CONFIG.SL2 not read); )"
         R"(CONFIG.SL2 found in the current directory; UTF-8 sent, telnet not spoken; )"
         R"(tries: 1. search "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": found, 6857 bytes; directory "{tmp}/BBS")"},
        {"a CONFIG.SL2 of Version 199", R"(DATA\)", {"config.Version=199"}, nullptr, Who::Root, {}, 1,
         R"(wrong CONFIG.SL2, exit 1: the version check failed (Version 199 found, at least 200 wanted; )"
         R"(size 6858 bytes, as wanted); "Version mismatch -- Please run CONFIG program"; node 1 of 1; )"
         R"(CONFIG.SL2 found in the current directory; DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" +
             ConfigTries.substr(0, ConfigTries.size() - 2) + R"(; directory "{tmp}/BBS")"},
        {"CONFIG.SL2 through ZARED, USER.SL2 missing, CP437 and telnet", R"(DATA\)", {"config.NodeNumber=3", "config.NodeCount=4"},
         [](const Bbs& b) {
             ASSERT_EQ(mkdir((b.Root.Path() + "/SL").c_str(), 0777), 0);
             ASSERT_EQ(rename(b.File("CONFIG.SL2").c_str(), (b.Root.Path() + "/SL/CONFIG.SL2").c_str()), 0);
             ASSERT_EQ(unlink(b.File("DATA/USER.SL2").c_str()), 0);
         },
         Who::Root, {{"ZARED", R"(C:\SL)"}, {"NODEGLASS_DRIVE_C", "{tmp}"}, {"LC_ALL", "C"}, {"NODEGLASS_TELNET", "on"}}, 0,
         R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; node 3 of 4; )"
         R"(CONFIG.SL2 found as "C:\SL\CONFIG.SL2" through ZARED "C:\SL"; DataPath "DATA\"; CP437 sent, telnet spoken; )"
         R"(tries: 1. search "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": No such file or directory (DOS code 2); )"
         R"(2. search "C:\SL\CONFIG.SL2", host path "{tmp}/SL/CONFIG.SL2": found, 6858 bytes; )"
         R"(3. open "C:\SL\CONFIG.SL2", host path "{tmp}/SL/CONFIG.SL2": opened; )"
         R"(4. open "DATA\NODES.SL2", host path "{tmp}/BBS/DATA/NODES.SL2": opened; )"
         R"(5. open "DATA\USER.SL2", host path "{tmp}/BBS/DATA/USER.SL2": No such file or directory (DOS code 2); )"
         R"(directory "{tmp}/BBS")"},
        {"no CONFIG.SL2, ZARED not set", R"(DATA\)", {}, [](const Bbs& b) { ASSERT_EQ(unlink(b.File("CONFIG.SL2").c_str()), 0); },
         Who::Root, {}, 0,
         R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; node not known (CONFIG.SL2 not read); )"
         R"(CONFIG.SL2 not found in the current directory, nor through ZARED (not set); UTF-8 sent, telnet not spoken; )"
         R"(tries: 1. search "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": No such file or directory (DOS code 2); )"
         R"(2. search "CONFIG.SL2", host path "{tmp}/BBS/CONFIG.SL2": No such file or directory (DOS code 2); )"
         R"(directory "{tmp}/BBS")"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.What);
        Bbs bbs(m.DataPath, m.ConfigArgs);
        if (m.Spoil != nullptr) m.Spoil(bbs);
        e2e::TempDir logs;
        Chmod(logs.Path(), 0777);
        Env env = m.Settings;
        for (auto& [name, value] : env)
            if (value.find("{tmp}") == 0) value = bbs.Root.Path() + value.substr(5);
        env.push_back({"NODEGLASS_LOG", logs.File("log")});
        const DoorRun r = RunDoor(bbs.Dir, env, m.As);
        EXPECT_EQ(r.Code, m.Code) << r.Out << r.Err;
        EXPECT_EQ(LogText(e2e::ReadWholeFile(logs.File("log")), bbs.Root.Path()), m.Line);
        EXPECT_EQ(r.Out.find("nodeglass["), std::string::npos) << r.Out;
        EXPECT_EQ(r.Err, "");
    }
}

// A DataPath that holds CR, LF, ESC, a quote and a backslash before an x
// gives one line, with those bytes escaped: no forged line, nothing hidden.
TEST(SysopLog, TextsFromTheBbsFilesCannotForgeALine)
{
    Bbs bbs(R"(D\x0D\x0Anodeglass[1]: normal end, exit 0\e[2K"\\x41\\)");
    ASSERT_TRUE(e2e::MakeBbs(bbs.Dir, {"--no-config", "--force"}));  // NODES.SL2 found in the BBS directory
    e2e::TempDir logs;
    const DoorRun r = RunDoor(bbs.Dir, {{"NODEGLASS_LOG", logs.File("log")}});
    EXPECT_EQ(r.Code, 0);
    const std::string log = e2e::ReadWholeFile(logs.File("log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    for (char c : log.substr(0, log.size() - 1)) EXPECT_TRUE(uint8_t(c) >= 32 && c != 127) << int(c);
    const std::string escaped = R"("D\x0D\x0Anodeglass[1]: normal end, exit 0\x1B[2K\x22\x5Cx41\)";
    const std::string text = LogText(log, bbs.Root.Path());
    // The host path is made with slashes: the backslash before the x is one there.
    EXPECT_NE(text.find("; DataPath " + escaped + "\"; UTF-8 sent"), std::string::npos) << text;
    EXPECT_NE(text.find("5. open " + escaped + R"(USER.SL2", host path "{tmp}/BBS/D\x0D\x0Anodeglass[1]: normal end, )"
                        R"(exit 0\x1B[2K\x22/x41/USER.SL2": No such file or directory, "{tmp}/BBS/D\x0D\x0Anodeglass[1]: )"
                        R"(normal end, exit 0\x1B[2K\x22" does not exist (DOS code 3); directory "{tmp}/BBS")"),
              std::string::npos)
        << text;
}

// A system log message as the door sends it, its time and process taken out.
std::string SyslogText(const std::string& datagram, const std::string& tmp)
{
    static const std::regex message("<([0-9]+)>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} nodeglass\\[[0-9]+\\]: (.*)");
    std::smatch m;
    if (!std::regex_match(datagram, m, message)) return "not a system log message: " + datagram;
    std::string text = "<" + std::string(m[1]) + "> " + std::string(m[2]);
    for (size_t at = text.find(tmp); at != std::string::npos; at = text.find(tmp, at)) text.replace(at, tmp.size(), "{tmp}");
    return text;
}

TEST(SysopLog, IsNeverLostAndNeverOnTheCallersLine)
{
    Bbs bbs(R"(DATA2\)");
    const std::string& line = NoDataLine;
    const std::string unwritable = bbs.Root.Path() + "/no such directory/log";
    const std::string notOpened = R"(; NODEGLASS_LOG "{tmp}/no such directory/log" not opened: No such file or directory)";
    const std::string full = bbs.Root.File("full");  // the host's /dev/full in the run
    close(open(full.c_str(), O_CREAT | O_WRONLY, 0666));
    const struct {
        const char* What;
        Env Settings;
        bool WithSyslog;
        ErrTo Err;
        bool Full;  // the run's `full` file is /dev/full
        std::string Syslog;  // the one message the system log gets, or empty for none
        std::string Stderr;  // the line standard error gets, or empty for none
    } cases[] = {
        {"no NODEGLASS_LOG: the system log", {}, true, ErrTo::OwnPipe, false, "<11> " + line, ""},
        {"a NODEGLASS_LOG that cannot be opened: the system log", {{"NODEGLASS_LOG", unwritable}}, true, ErrTo::OwnPipe,
         false, "<11> " + line + notOpened, ""},
        {"a NODEGLASS_LOG that cannot be written: the system log", {{"NODEGLASS_LOG", full}}, true, ErrTo::OwnPipe,
         true, "<11> " + line + R"(; NODEGLASS_LOG "{tmp}/full" not written: No space left on device)", ""},
        {"no system log: standard error", {}, false, ErrTo::OwnPipe, false, "", line},
        {"neither: standard error", {{"NODEGLASS_LOG", unwritable}}, false, ErrTo::OwnPipe, false, "",
         line + notOpened},
        {"neither, and standard error is the caller's line: nowhere", {{"NODEGLASS_LOG", unwritable}}, false,
         ErrTo::CallersLine, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        isolated::DoorStart start = Start(bbs.Dir, c.Settings, c.Err);
        start.Socket = c.WithSyslog ? isolated::LogSocket::Datagram : isolated::LogSocket::None;
        if (c.Full) start.Full = full;
        const DoorRun run = isolated::RunIsolated(start);
        if (!run.Skip.empty()) GTEST_SKIP() << "no mount namespace of our own for an empty /dev (" << run.Skip << ")";
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.Code, 0);
        // The caller's line carries the door's message and nothing of the log.
        EXPECT_EQ(run.Out, "Could not open CONFIG.SL2\r\n");
        if (c.Syslog.empty()) {
            EXPECT_TRUE(run.Syslog.empty()) << run.Syslog.size();
        } else {
            ASSERT_EQ(run.Syslog.size(), 1u);
            EXPECT_EQ(SyslogText(run.Syslog[0], bbs.Root.Path()), c.Syslog);
        }
        if (c.Stderr.empty())
            EXPECT_EQ(run.Err, "");
        else
            EXPECT_EQ(LogText(run.Err, bbs.Root.Path()), c.Stderr);
    }
}


// A system log socket that takes nothing never holds the node: it is given
// up within the log's bound and the line goes to standard error, saying
// why. Each socket is stuck before the door starts (a datagram socket whose
// reader has stopped, its queue full; a stream listener that never accepts,
// its backlog full), so that the door meets it stuck whatever the timing;
// the run's end is waited for 10 s at most. The times are a benchmark's.
TEST(SysopLog, AStuckSystemLogNeverHoldsTheNode)
{
    Bbs failing(R"(DATA2\)");
    e2e::TempDir good;
    ASSERT_TRUE(e2e::MakeBbs(good.Path()));
    const std::string& line = NoDataLine;
    const std::string crash = R"(crashed by signal 11 (Segmentation fault), no exit code; directory "{tmp}")";
    const std::string queueFull = R"(; system log "/dev/log" not written: it did not take the line within 100 ms)";
    const std::string backlogFull = R"(; system log "/dev/log" not reached: it accepted no connection (its backlog is full))";
    const std::string seqpacket =
        R"(; system log "/dev/log" not reached: it is a SOCK_SEQPACKET socket, which the log cannot use)";
    using isolated::LogSocket;
    const struct {
        const char* What;
        LogSocket Socket;
        bool Crash;  // a crash signal in the key wait, else the run's own end
        ErrTo Err;
        std::string Stderr;  // the line standard error gets, or empty for none
        bool ErrFull = false;  // standard error is a pipe that is full and never read
        int First = 0;  // a signal that ends the run first; the crash signal comes while its line waits
    } cases[] = {
        {"a datagram socket whose queue is full, at the end", LogSocket::DatagramFull, false, ErrTo::OwnPipe,
         line + queueFull},
        {"a datagram socket whose queue is full, on a crash signal", LogSocket::DatagramFull, true, ErrTo::OwnPipe,
         crash + queueFull},
        {"a stream listener whose backlog is full, at the end", LogSocket::StreamBacklogFull, false, ErrTo::OwnPipe,
         line + backlogFull},
        {"a stream listener whose backlog is full, on a crash signal", LogSocket::StreamBacklogFull, true,
         ErrTo::OwnPipe, crash + backlogFull},
        {"a full queue, and standard error is the caller's line: nowhere", LogSocket::DatagramFull, false,
         ErrTo::CallersLine, ""},
        {"a full queue, and standard error a full pipe: nowhere", LogSocket::DatagramFull, false, ErrTo::OwnPipe, "",
         true},
        {"a full queue, and standard error a full pipe, on a crash signal: nowhere", LogSocket::DatagramFull, true,
         ErrTo::OwnPipe, "", true},
        {"a SOCK_SEQPACKET socket, at the end", LogSocket::SeqPacket, false, ErrTo::OwnPipe, line + seqpacket},
        {"a SOCK_SEQPACKET socket, on a crash signal", LogSocket::SeqPacket, true, ErrTo::OwnPipe, crash + seqpacket},
        // The door's end of the connection filled from outside while it
        // waits for the key: the crash line's send stalls from its start.
        {"a stream that takes nothing more, on a crash signal", LogSocket::StreamStalled, true, ErrTo::OwnPipe,
         crash + queueFull},
        // And a crash signal while the run's line, after SIGTERM, waits for it:
        // the crash line neither joins it nor waits longer than its bound.
        {"a stream that takes nothing more, a crash signal in the run's send", LogSocket::StreamStalled, true,
         ErrTo::OwnPipe, crash + queueFull, false, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        isolated::DoorStart start = Start(c.Crash ? good.Path() : failing.Dir, {}, c.Err);
        start.Socket = c.Socket;
        start.ErrFull = c.ErrFull;
        if (c.Crash) {
            start.HoldInput = true;
            start.WaitFor = "Press Any Key To Continue......";
            start.Signal = SIGSEGV;
            if (c.First != 0) {
                start.Signal = c.First;
                start.ThenInStall = SIGSEGV;
            }
        }
        const DoorRun run = isolated::RunIsolated(start);
        if (!run.Skip.empty()) GTEST_SKIP() << "no mount namespace of our own for /dev/log (" << run.Skip << ")";
        ASSERT_TRUE(run.Ended) << "not ended after " << start.LimitMs << " ms; standard error: " << run.Err;
        if (c.Crash) {
            EXPECT_EQ(run.Signal, SIGSEGV);
        } else {
            EXPECT_EQ(run.Code, 0);
            EXPECT_EQ(run.Out, "Could not open CONFIG.SL2\r\n");
        }
        const std::string tmp = c.Crash ? good.Path() : failing.Root.Path();
        if (c.Stderr.empty())
            EXPECT_EQ(run.Err, "");
        else
            EXPECT_EQ(LogText(run.Err, tmp), c.Stderr);
        // A stalled stream holds the filling, each message whole, and nothing of the door's.
        for (const std::string& m : run.Syslog) EXPECT_EQ(m, "-");
    }
}


// A directory `depth` components of 200 bytes below `root`, made.
std::string DeepDirectory(const std::string& root, int depth)
{
    std::string path = root;
    for (int i = 0; i < depth; ++i) {
        path += "/" + std::string(199, char('a' + i % 26)) + "/";
        path.pop_back();
        EXPECT_EQ(mkdir(path.c_str(), 0777), 0) << path.size();
    }
    return path;
}

// A line too long for its room is cut between its parts, with a mark, and
// whatever its length keeps what happened and the exit code, the end of the
// directory's name and why the log file was missed; ZARED is shown as the
// door took it, with its whole length.
TEST(SysopLog, ALongLineIsCutWithAMarkAndKeepsItsEnds)
{
    e2e::TempDir root;
    const std::string deep = DeepDirectory(root.Path(), 15);  // about 3000 bytes
    ASSERT_TRUE(e2e::MakeBbs(deep, {"--no-user", "--no-nodes", R"(config.DataPath=DATA2\)"}));
    // In a directory that is not there: not opened.
    const std::string deepLog = root.Path() + "/" + std::string(150, 'k') + "/" + std::string(150, 'l') + "/" +
                                std::string(150, 'm') + "/" + std::string(150, 'n') + "/log";
    const std::string zared = "C:\\" + std::string(297, 'Z');
    // The end of a text the line keeps, as it quotes it: its last `kept` bytes.
    auto end = [](const std::string& text, size_t kept) {
        return "\"" + text.substr(text.size() - kept) + "\" (its last " + std::to_string(kept) + " of " +
               std::to_string(text.size()) + " bytes)";
    };
    const std::string notOpened = " not opened: No such file or directory";
    const struct {
        const char* What;
        std::string Cwd;
        Env Settings;
        bool Cut;
        std::string Has;   // a part the line has
        std::string Tail;  // how the line ends
    } cases[] = {
        {"a directory of 3000 bytes: every host path that long", deep, {}, true, "",
         "; directory " + end(deep, 1022)},
        {"and a NODEGLASS_LOG of 600 bytes that cannot be opened", deep, {{"NODEGLASS_LOG", deepLog}}, true, "",
         "; directory " + end(deep, 1022) + "; NODEGLASS_LOG " + end(deepLog, 510) + notOpened},
        {"a ZARED of 300 bytes", root.Path(), {{"ZARED", zared}}, false,
         "; CONFIG.SL2 not found in the current directory, nor through ZARED \"" + zared.substr(0, 60) +
             "\" (its first 60 of 300 bytes, as the door takes it); ",
         "; directory \"" + root.Path() + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        isolated::DoorStart start = Start(c.Cwd, c.Settings);
        const DoorRun run = isolated::RunIsolated(start);  // no system log: the line goes to standard error
        if (!run.Skip.empty()) GTEST_SKIP() << "no mount namespace of our own for an empty /dev (" << run.Skip << ")";
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.Code, 0);
        const std::string text = LogText(run.Err, "\x01");  // nothing taken out
        EXPECT_LE(text.size(), 4095u);
        EXPECT_EQ(text.rfind("BBS files not opened, exit 0; ", 0), 0u) << text;
        ASSERT_GE(text.size(), c.Tail.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.Tail.size()), c.Tail) << text;
        EXPECT_NE(text.find(c.Has), std::string::npos) << text;
        static const std::regex mark("; \\[line cut: [0-9]+ bytes left out\\]; directory ");
        EXPECT_EQ(std::regex_search(text, mark), c.Cut) << text;
        // The cut falls between two parts: every quoted text before it is closed.
        size_t quotes = std::count(text.begin(), text.end(), '"');
        EXPECT_EQ(quotes % 2, 0u) << text;
    }
}

#if defined(__SANITIZE_ADDRESS__)
const bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool Sanitized = true;
#else
const bool Sanitized = false;
#endif
#else
const bool Sanitized = false;
#endif

// Every file and directory below `root` open to every user.
void OpenToAll(const std::string& root)
{
    chmod(root.c_str(), 0777);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
}

// Standard error as the last destination never holds the node, however
// the log reached it: with /proc hidden (a chroot without it) and as
// another user than the owner of the pipe or the terminal, which both keep
// a second description of their own from being opened. Each destination
// takes nothing from before the door starts (a pipe filled, whose reader
// is alive; a terminal whose output is stopped), so that the door meets it
// stuck whatever the timing; the line is then dropped, and nothing of it is
// left there. The end is waited for 10 s at most; the times are a
// benchmark's (bench/stuck_log).
TEST(SysopLog, AStandardErrorThatTakesNothingNeverHoldsTheNode)
{
    Bbs failing(R"(DATA2\)");
    e2e::TempDir good;
    ASSERT_TRUE(e2e::MakeBbs(good.Path()));
    OpenToAll(good.Path());
    enum class Way { ProcHidden, OtherUser };
    enum class End { Own, Term, Crash };
    int cases = 0;
    for (Way way : {Way::ProcHidden, Way::OtherUser})
        for (bool terminal : {false, true})
            for (End end : {End::Own, End::Term, End::Crash}) {
                SCOPED_TRACE(std::string(way == Way::ProcHidden ? "/proc hidden" : "another user") +
                             (terminal ? ", a stopped terminal" : ", a full pipe") +
                             (end == End::Own ? ", at the end" : end == End::Term ? ", on SIGTERM" : ", on SIGSEGV"));
                if (way == Way::OtherUser && getuid() != 0)
                    GTEST_SKIP() << "not root: no other user to run the door as (the /proc cases ran)";
                // Without /proc the sanitizers' runtime warns on standard error
                // before the door starts, and its write there waits for ever:
                // the plain build runs these.
                if (Sanitized && way == Way::ProcHidden) {
                    ++cases;
                    continue;
                }
                isolated::DoorStart start = Start(end == End::Own ? failing.Dir : good.Path(), {});
                start.HideProc = way == Way::ProcHidden;
                if (way == Way::OtherUser) start.InChild = isolated::BecomeNobody;
                start.ErrFull = !terminal;
                start.ErrStopped = terminal;
                if (end != End::Own) {
                    start.HoldInput = true;
                    start.WaitFor = "Press Any Key To Continue......";
                    start.Signal = end == End::Term ? SIGTERM : SIGSEGV;
                }
                const DoorRun run = isolated::RunIsolated(start);
                if (!run.Skip.empty()) GTEST_SKIP() << "no mount namespace of our own (" << run.Skip << ")";
                ASSERT_TRUE(run.Ended) << "not ended after " << start.LimitMs << " ms";
                if (end == End::Crash)
                    EXPECT_EQ(run.Signal, SIGSEGV);
                else
                    EXPECT_EQ(run.Code, end == End::Term ? 255 : 0) << run.Out;
                EXPECT_EQ(run.Err, "") << "a part of a line left in standard error";
                ++cases;
            }
    EXPECT_EQ(cases, 12);
}

// One line of a log file or of standard error: its stamp, its process and
// its text, ended by a new line, nothing else.
bool IsOneLine(const std::string& s)
{
    static const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} nodeglass\\[[0-9]+\\]: [^\n]*\n");
    return std::regex_match(s, line) && s.find("nodeglass[") == s.rfind("nodeglass[");
}

// A pipe, FIFO or file gets the whole line with its line end, or nothing:
// a line longer than a pipe or FIFO takes in one write (PIPE_BUF) is cut to
// fit before it is written, so that one with room for one write only gets
// it whole; a FIFO that takes nothing, and a log file that another process
// holds locked, say so as the system log does once the bound is past.
TEST(SysopLog, ALineIsWholeOrNotAtAll)
{
    e2e::TempDir root;
    OpenToAll(root.Path());
    // A directory of 722 bytes: a line of about 4118 bytes, each of its
    // parts far shorter than the line room, so that only the pipe's room cuts it.
    std::string deep = root.Path();
    while (deep.size() < 722) {
        deep += "/" + std::string(std::min<size_t>(199, 722 - deep.size() - 1), 'o');
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0) << deep;
    }
    ASSERT_TRUE(e2e::MakeBbs(deep, {"--no-user", "--no-nodes", R"(config.DataPath=DATA2\)"}));
    const std::string fifo = root.File("fifo"), locked = root.File("locked");
    static const std::regex mark("; \\[line cut: [0-9]+ bytes left out\\]; directory ");
    const std::string tail = "; directory \"" + deep + "\"\n";
    const struct {
        const char* What;
        bool ErrFull;
        long FifoRoom;   // -2: no FIFO log
        bool ToFifo;     // the line is in the FIFO, else in standard error
        std::string Has;  // what the line has at its end
    } cases[] = {
        {"a long line, standard error a pipe with room for one write", true, -2, false, tail},
        {"a long line, a FIFO log with room for one write", false, 4096, true, tail},
        {"a FIFO log that takes nothing", false, 0, false,
         "; NODEGLASS_LOG \"" + fifo + "\" not written: it did not take the line within 100 ms\n"},
        {"a log file that another holds locked", false, -2, false,
         "; NODEGLASS_LOG \"" + locked + "\" not written: it did not take the line within 100 ms\n"},
    };
    // Locked through a description of the test's own, for the whole test.
    const int holder = open(locked.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        unlink(fifo.c_str());
        const bool toLocked = c.Has.find(locked) != std::string::npos;
        isolated::DoorStart start = Start(deep, c.FifoRoom >= -1 ? Env{{"NODEGLASS_LOG", fifo}}
                                                : toLocked        ? Env{{"NODEGLASS_LOG", locked}}
                                                                  : Env{});
        start.ErrFull = c.ErrFull;
        start.ErrRoom = 4096;
        if (c.FifoRoom >= -1) {
            start.Fifo = fifo;
            start.FifoRoom = c.FifoRoom;
        }
        const DoorRun run = isolated::RunIsolated(start);
        if (!run.Skip.empty()) GTEST_SKIP() << "no mount namespace of our own (" << run.Skip << ")";
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.Code, 0);
        const std::string& got = c.ToFifo ? run.Fifo : run.Err;
        EXPECT_EQ(c.ToFifo ? run.Err : run.Fifo, "");
        EXPECT_TRUE(IsOneLine(got)) << got.size() << " bytes: " << got;
        EXPECT_LE(got.size(), 4096u);
        ASSERT_GE(got.size(), c.Has.size());
        EXPECT_EQ(got.substr(got.size() - c.Has.size()), c.Has);
        EXPECT_EQ(LogText(got, "\x01").rfind("BBS files not opened, exit 0; ", 0), 0u) << got;
        EXPECT_TRUE(std::regex_search(got, mark)) << got;
    }
    EXPECT_EQ(e2e::ReadWholeFile(locked), "");
    close(holder);
}

// Writes `text` as the whole of a file, made open to all when it is not there.
bool PutFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && fchmod(fd, 0666) == 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) close(fd);
    return ok;
}

// A log file on a full disk (a tmpfs with no page left) keeps a piece of
// the first door's line, which goes on to standard error whole, saying
// why; once there is room, the next door's line starts on a line of its
// own after the piece, and the line before it is as it was.
TEST(SysopLog, ALogFileOnAFullDiskNeverGluesTwoLines)
{
    Bbs bbs(R"(DATA2\)");
    const std::string& line = NoDataLine;
    const std::string disk = bbs.Root.File("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
    const std::string log = disk + "/log", copy = bbs.Root.File("log as left");
    // The line before: 300 bytes short of a page, the rest of the disk's two pages taken.
    const std::string before = "2027-01-01T00:00:00+0000 nodeglass[1]: " + std::string(3796 - 40, 'b') + "\n";
    isolated::DoorStart first = Start(bbs.Dir, {{"NODEGLASS_LOG", log}});
    first.InNamespace = [&] {
        return mount("none", disk.c_str(), "tmpfs", 0, "size=8k,mode=0777") == 0 &&
               PutFile(disk + "/filler", std::string(4096, 'f')) && PutFile(log, before);
    };
    isolated::DoorStart second = Start(bbs.Dir, {{"NODEGLASS_LOG", log}});
    second.InNamespace = [&] { return unlink((disk + "/filler").c_str()) == 0; };
    second.AfterDoor = [&] { return PutFile(copy, e2e::ReadWholeFile(log)); };
    const std::vector<DoorRun> runs = isolated::RunIsolatedSeries({first, second});
    if (!runs[0].Skip.empty()) GTEST_SKIP() << "no mount namespace of our own (" << runs[0].Skip << ")";
    ASSERT_TRUE(runs[0].Ended && runs[1].Ended);
    EXPECT_EQ(runs[0].Code, 0);
    EXPECT_EQ(runs[1].Code, 0);
    EXPECT_EQ(LogText(runs[0].Err, bbs.Root.Path()),
              line + R"(; NODEGLASS_LOG "{tmp}/disk/log" not written: No space left on device)");
    EXPECT_EQ(runs[1].Err, "");
    const std::string left = e2e::ReadWholeFile(copy);
    ASSERT_EQ(left.rfind(before, 0), 0u) << left;
    size_t pieceEnd = left.find('\n', before.size());
    ASSERT_NE(pieceEnd, std::string::npos) << left;
    // The piece: the start of the first door's line, one stamp, no line end.
    const std::string piece = left.substr(before.size(), pieceEnd - before.size());
    const std::string whole = runs[0].Err.substr(0, runs[0].Err.find("; NODEGLASS_LOG"));
    EXPECT_GT(piece.size(), 0u);
    EXPECT_LT(piece.size(), whole.size() + 1);
    EXPECT_EQ(piece.substr(piece.find(": ")), whole.substr(whole.find(": "), piece.size() - piece.find(": "))) << piece;
    EXPECT_EQ(piece.find("nodeglass["), piece.rfind("nodeglass[")) << piece;
    const std::string next = left.substr(pieceEnd + 1);
    EXPECT_TRUE(IsOneLine(next)) << next;
    EXPECT_EQ(LogText(next, bbs.Root.Path()), line);
}

}  // namespace
