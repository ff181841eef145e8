// The BBS files end to end: bad input gets its message and exit code and
// leaves every file as it was; several nodes share the files at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness/Terminal.h"

// The tests build a BBS directory with MakeBbs, run the door program in it and judge the run from
// outside, by exit code, screen, log line and checksums of the files. RunDoor runs one door on a
// terminal to its end, OtherNode holds a file lock from a second process meanwhile, and
// RunNodesAtOnce starts several doors that compete for the same files. Checksums are taken after
// the files have been prepared and again after the door has ended, so a difference can come only
// from the run. The large table pairs each kind of bad input with its full log line.
extern char** environ;

namespace {

// Has to be an absolute path: Spawn changes the child's directory before the program is started,
// and a relative one would be looked up there.
const char* const Door = NODEGLASS_BIN;

struct Outcome {
    int Code = -1;
    std::string Screen;
};

// Runs the door in `dir` with input at its end, so a normal run goes
// straight on to the countdown.
Outcome RunDoor(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& env = {})
{
    e2e::Terminal term;
    e2e::Command cmd;
    cmd.Argv = {Door};
    cmd.Cwd = dir;
    cmd.Stdin = e2e::StdinMode::Null;
    cmd.Env = env;
    Outcome out;
    EXPECT_TRUE(term.Start(cmd));
    EXPECT_TRUE(term.WaitForExit());
    out.Code = term.ExitCode();
    out.Screen = term.Text();
    return out;
}

// The screen's text without trailing blanks and empty lines.
std::string Trimmed(const std::string& screen)
{
    // A line is taken at its '\n', so the text must end in one. Empty lines are dropped at the end
    // only; those at the top or in the middle stay and count in the comparison.
    std::string out, line;
    std::vector<std::string> lines;
    for (char c : screen) {
        if (c == '\n') {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A process of its own that holds a write lock on a region of a file (as
// another node's door would) until Release().
class OtherNode {
public:
    // Returns only once the child has reported on its lock, so a door started afterwards is sure
    // to meet it. `ready` carries one byte from the child, 'y' or 'n'; `go` carries no data, and
    // its closing tells the child to end.
    OtherNode(const std::string& path, off_t start, off_t length)
    {
        int ready[2], go[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(go), 0);
        Pid = fork();
        if (Pid == 0) {
            // Only the parent's ends stay open, so closing `go` is seen here.
            close(ready[0]);
            close(go[1]);
            // Opened after the fork, because this kind of lock belongs to the open file
            // description. A descriptor opened before it would be shared with the test process,
            // which would then own the lock too.
            int fd = open(path.c_str(), O_RDWR);
            struct flock lk = {};
            lk.l_type = F_WRLCK;
            lk.l_whence = SEEK_SET;
            lk.l_start = start;
            lk.l_len = length;
            // F_OFD_SETLK does not wait: a region already locked gives 'n' at once instead of a
            // hang. It needs l_pid to be 0, which the empty initializer above sees to.
            char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lk) == 0) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(3);
            char c;
            // Blocks while the parent holds its end of `go`. Nothing is written to the pipe, so
            // the read returns 0 when Release closes it, or when the test process dies, and no
            // lock is left behind.
            if (read(go[0], &c, 1) < 0) _exit(3);
            // _exit skips the exit handlers and the buffered output copied from the test process
            // by fork. The end of the process closes the file and so drops the lock.
            _exit(0);
        }
        // Without this close the read below would wait for ever if the child died before it wrote
        // its byte.
        close(ready[1]);
        close(go[0]);
        Go = go[1];
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << "the other node could not take its lock";
        close(ready[0]);
    }
    ~OtherNode() { Release(); }
    void Release()
    {
        // Lets a test release the lock early and the destructor call this again without effect.
        // After waitpid returns the child is gone, and its lock with it.
        if (Pid <= 0) return;
        close(Go);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
    }

private:
    pid_t Pid = -1;
    int Go = -1;
};

struct BadInput {
    const char* What;
    std::vector<std::string> MkbbsArgs;
    void (*Spoil)(const std::string& dir);  // then changes the files by hand, or null
    int Code;
    const char* Screen;  // the whole screen's text, trimmed
    // Points into strings that the test builds before its table, so they have to outlive the loop
    // over the cases.
    const char* Log;     // the sysop's log line after its timestamp; {dir} is the BBS directory
};

// The one line of a log file, without its timestamp and process; the
// directory in it written as {dir}.
std::string LogLine(const std::string& log, const std::string& dir)
{
    // regex_match has to cover the whole log and `.` does not match a newline, so an empty log or
    // a second line fails. The text returned in that case shows up in the caller's failed
    // comparison.
    static const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} nodeglass\\[[0-9]+\\]: (.*)\n");
    std::smatch m;
    if (!std::regex_match(log, m, line)) return "not one log line: " + log;
    std::string text = m[1];
    // Replaces each occurrence, going on from the place just changed. `dir` must not be empty,
    // since an empty string is found everywhere and the loop would not end.
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) text.replace(at, dir.size(), "{dir}");
    return text;
}

void RemoveUserFile(const std::string& dir) { unlink((dir + "/USER.SL2").c_str()); }
void RemoveNodeFile(const std::string& dir) { unlink((dir + "/NODES.SL2").c_str()); }
// Root may open a 0444 file for writing, so under root this case passes only if the door goes by
// the permission bits, as the expected log line puts it.
void ReadOnlyUserFile(const std::string& dir) { ASSERT_EQ(chmod((dir + "/USER.SL2").c_str(), 0444), 0); }
void ReadOnlyNodeFile(const std::string& dir) { ASSERT_EQ(chmod((dir + "/NODES.SL2").c_str(), 0444), 0); }
// Leaves 8 of the header's 12 bytes: the file still opens, and it is the read that fails. An
// ASSERT in these helpers leaves the helper, not the test that called it.
void ShortHeader(const std::string& dir) { ASSERT_EQ(truncate((dir + "/USER.SL2").c_str(), 8), 0); }
void NodeFileADirectory(const std::string& dir)
{
    ASSERT_EQ(unlink((dir + "/NODES.SL2").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/NODES.SL2").c_str(), 0755), 0);
}

TEST(BbsFiles, BadInputIsReportedAndChangesNothing)
{
    // Every line: the node, where CONFIG.SL2 was found, the DataPath, the
    // character set and telnet, then every open and search tried in order.
    const std::string here = R"(node 1 of 1; CONFIG.SL2 found in the current directory; )";
    const std::string context = here + R"(DataPath "" (the current directory); UTF-8 sent, telnet not spoken; )";
    const std::string NotOpened = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; )" + context;
    const std::string configTries = R"(tries: 1. search "CONFIG.SL2", host path "{dir}/CONFIG.SL2": found, 6858 bytes; )"
                                    R"(2. open "CONFIG.SL2", host path "{dir}/CONFIG.SL2": opened; )";
    // The numbers of the tries are fixed in the pieces: configTries holds 1 and 2, this one 3.
    // Whatever is appended after it has to go on from 4.
    const std::string nodesHere = R"(3. open "NODES.SL2", host path "{dir}/NODES.SL2": opened; )";
    const std::string end = R"(; directory "{dir}")";
    const std::string shortRead = R"(: the file ends before the data asked for (short read) (DOS code 100))" + end;
    const std::string userMissing = NotOpened + configTries + nodesHere +
        R"(4. open "USER.SL2", host path "{dir}/USER.SL2": No such file or directory (DOS code 2))" + end;
    // NODES.SL2 is tried under DataPath first and then by its bare name. The first try gives DOS
    // code 3, as the directory DATA itself is missing, the second code 2, as only the file is.
    const std::string nodesMissing = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; )" + here +
        R"(DataPath "DATA\"; UTF-8 sent, telnet not spoken; )" + configTries +
        R"(3. open "DATA\NODES.SL2", host path "{dir}/DATA/NODES.SL2": No such file or directory, "{dir}/DATA" does not exist (DOS code 3); )"
        R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": No such file or directory (DOS code 2))" + end;
    // DataPath is put before the name as it stands, so "." and "NODES.SL2" make ".NODES.SL2". The
    // node file is then found by its bare name, but USER.SL2 gets no such second try, and the run
    // ends there.
    const std::string dotUser = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; )" + here +
        R"(DataPath "." (it does not end in a backslash); UTF-8 sent, telnet not spoken; )" + configTries +
        R"(3. open ".NODES.SL2", host path "{dir}/.NODES.SL2": No such file or directory (DOS code 2); )"
        R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": opened; )"
        R"(5. open ".USER.SL2", host path "{dir}/.USER.SL2": No such file or directory (DOS code 2))" + end;
    const std::string userReadOnly = NotOpened + configTries + nodesHere +
        R"(4. open "USER.SL2", host path "{dir}/USER.SL2": read-only (no write permission bit) (DOS code 5))" + end;
    // An empty DataPath and the BBS directory name the same NODES.SL2: it is tried twice.
    const std::string nodesReadOnly = NotOpened + configTries +
        R"(3. open "NODES.SL2", host path "{dir}/NODES.SL2": read-only (no write permission bit) (DOS code 5); )"
        R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": read-only (no write permission bit) (DOS code 5))" + end;
    const std::string nodesDirectory = NotOpened + configTries +
        R"(3. open "NODES.SL2", host path "{dir}/NODES.SL2": Is a directory (DOS code 5); )"
        R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": Is a directory (DOS code 5))" + end;
    const std::string unmapped = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; )" + here +
        R"(DataPath "D:\SL\"; UTF-8 sent, telnet not spoken; )" + configTries +
        R"(3. open "D:\SL\NODES.SL2", host path none (no drive mapping for D:, NODEGLASS_DRIVE_D is not set): no such file (DOS code 2); )"
        R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": opened; )"
        R"(5. open "D:\SL\USER.SL2", host path none (no drive mapping for D:, NODEGLASS_DRIVE_D is not set): no such file (DOS code 2))" + end;
    // The search is logged twice with the same path, since ZARED is not set and names no other
    // directory.
    const std::string configMissing = R"(BBS files not opened, exit 0; "Could not open CONFIG.SL2"; )"
        R"(node not known (CONFIG.SL2 not read); CONFIG.SL2 not found in the current directory, nor through ZARED (not set); )"
        R"(UTF-8 sent, telnet not spoken; )"
        R"(tries: 1. search "CONFIG.SL2", host path "{dir}/CONFIG.SL2": No such file or directory (DOS code 2); )"
        R"(2. search "CONFIG.SL2", host path "{dir}/CONFIG.SL2": No such file or directory (DOS code 2))" + end;
    // The shared file opens USER.SL2 twice; the catch-up of a stale size opens the node file again.
    const std::string userShort = R"(file sharing or a transfer failed, exit 2; "READ Error 100 on file USER.SL2"; )" + context +
        configTries + nodesHere + R"(4. open "USER.SL2", host path "{dir}/USER.SL2": opened; )"
        R"(5. open "USER.SL2", host path "{dir}/USER.SL2": opened; read "USER.SL2", host path "{dir}/USER.SL2")" + shortRead;
    const std::string nodesShort = R"(file sharing or a transfer failed, exit 2; "READ Error 100 on file NODES.SL2"; )"
        R"(node 4 of 2; CONFIG.SL2 found in the current directory; DataPath "" (the current directory); UTF-8 sent, telnet not spoken; )" +
        configTries + nodesHere + R"(4. open "NODES.SL2", host path "{dir}/NODES.SL2": opened; )"
        R"(read "NODES.SL2", host path "{dir}/NODES.SL2")" + shortRead;
    // The size is known from the search alone, so this line has one try and no open, and the node
    // stays unknown.
    const std::string wrongSize = R"(wrong CONFIG.SL2, exit 1: the size check failed (6857 bytes found, 6858 wanted); )"
        R"("Version mismatch -- Please run CONFIG program"; node not known (CONFIG.SL2 not read); )"
        R"(CONFIG.SL2 found in the current directory; UTF-8 sent, telnet not spoken; )"
        R"(tries: 1. search "CONFIG.SL2", host path "{dir}/CONFIG.SL2": found, 6857 bytes)" + end;
    // Exit code 0 goes with files that could not be opened, 1 with a configuration of the wrong
    // size and 2 with a read that failed after opening. Two cases share userShort: a cut header
    // and a record past the end give the same log line.
    const BadInput cases[] = {
        {"USER.SL2 missing", {}, RemoveUserFile, 0, "Could not open CONFIG.SL2\n", userMissing.c_str()},
        {"NODES.SL2 missing from DataPath and the BBS directory",
         {"config.DataPath=DATA\\"}, RemoveNodeFile, 0, "Could not open CONFIG.SL2\n", nodesMissing.c_str()},
        {"DataPath without its trailing backslash", {"config.DataPath=."}, nullptr, 0,
         "Could not open CONFIG.SL2\n", dotUser.c_str()},
        {"USER.SL2 read-only", {}, ReadOnlyUserFile, 0, "Could not open CONFIG.SL2\n", userReadOnly.c_str()},
        {"NODES.SL2 read-only", {}, ReadOnlyNodeFile, 0, "Could not open CONFIG.SL2\n", nodesReadOnly.c_str()},
        {"NODES.SL2 a directory", {}, NodeFileADirectory, 0, "Could not open CONFIG.SL2\n", nodesDirectory.c_str()},
        {"DataPath on a drive without a mapping", {"config.DataPath=D:\\SL\\"}, nullptr, 0,
         "Could not open CONFIG.SL2\n", unmapped.c_str()},
        {"CONFIG.SL2 missing", {"--no-config"}, nullptr, 0, "Could not open CONFIG.SL2\n", configMissing.c_str()},
        {"CONFIG.SL2 of another size", {"--config-size", "6857"}, nullptr, 1,
         "Version mismatch -- Please run CONFIG program\n", wrongSize.c_str()},
        {"a header shorter than 12 bytes", {}, ShortHeader, 2, "READ Error 100 on file USER.SL2\n", userShort.c_str()},
        {"the caller's record past the end of USER.SL2", {"--users", "2", "config.CurrentUserRecord=3"},
         nullptr, 2, "READ Error 100 on file USER.SL2\n", userShort.c_str()},
        {"NodeNumber above NodeCount", {"config.NodeCount=2", "config.NodeNumber=4"}, nullptr, 2,
         "READ Error 100 on file NODES.SL2\n", nodesShort.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        e2e::TempDir dir;
        ASSERT_TRUE(e2e::MakeBbs(dir.Path(), c.MkbbsArgs));
        if (c.Spoil) c.Spoil(dir.Path());
        // Taken after Spoil, so that the damage done on purpose is part of the state to be kept.
        auto before = e2e::DirChecksums(dir.Path());
        // The log gets a directory of its own; inside the BBS directory it would change the
        // checksums.
        e2e::TempDir logs;
        Outcome out = RunDoor(dir.Path(), {{"NODEGLASS_LOG", logs.File("log")}});
        EXPECT_EQ(out.Code, c.Code);
        EXPECT_EQ(Trimmed(out.Screen), c.Screen);
        EXPECT_EQ(e2e::DirChecksums(dir.Path()), before);
        EXPECT_EQ(LogLine(e2e::ReadWholeFile(logs.File("log")), dir.Path()), c.Log);
    }
}

TEST(BbsFiles, ReadOnlyConfigurationIsNotOpened)
{
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::MakeBbs(dir.Path()));
    ASSERT_EQ(chmod(dir.File("CONFIG.SL2").c_str(), 0444), 0);
    auto before = e2e::DirChecksums(dir.Path());
    Outcome out = RunDoor(dir.Path());
    EXPECT_EQ(out.Code, 0);
    EXPECT_EQ(Trimmed(out.Screen), "Could not open CONFIG.SL2\n");
    EXPECT_EQ(e2e::DirChecksums(dir.Path()), before);
}

TEST(BbsFiles, DataPathOnAMappedDrive)
{
    e2e::TempDir bbs, drive;
    // Lower case on purpose: DataPath says D:\SL\DATA\, so the door has to find the directories
    // whatever their case.
    ASSERT_EQ(mkdir((drive.Path() + "/sl").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((drive.Path() + "/sl/data").c_str(), 0755), 0);
    // CONFIG.SL2 in the node's directory, the data files on drive D:.
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"--no-user", "--no-nodes", "config.DataPath=D:\\SL\\DATA\\"}));
    ASSERT_TRUE(e2e::MakeBbs(drive.Path() + "/sl/data", {"--no-config", "user.Name=Drive Caller"}));
    e2e::TempDir logs;
    Outcome out = RunDoor(bbs.Path(), {{"NODEGLASS_DRIVE_D", drive.Path()}, {"NODEGLASS_LOG", logs.File("log")}});
    EXPECT_EQ(out.Code, 0);
    // This name is only in the USER.SL2 on the mapped drive, as the node's own directory was made
    // without one.
    EXPECT_NE(out.Screen.find("Current User    : Drive Caller"), std::string::npos) << out.Screen;
    // A normal run leaves its short line too.
    EXPECT_EQ(LogLine(e2e::ReadWholeFile(logs.File("log")), bbs.Path()),
              R"(normal end, exit 0; node 1 of 1; CONFIG.SL2 found in the current directory; DataPath "D:\SL\DATA\"; )"
              R"(UTF-8 sent, telnet not spoken; directory "{dir}")");
}

TEST(BbsFiles, HeaderLockHeldByAnotherNode)
{
    e2e::TempDir dir;
    // DelayMethod 3: no pauses between the attempts, so the test is quick.
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.NodeCount=2", "config.DelayMethod=3"}));
    auto before = e2e::DirChecksums(dir.Path());
    // Covers the 12 bytes of the header and is held for the whole run, so each attempt of the door
    // is refused.
    OtherNode other(dir.File("USER.SL2"), 0, 12);
    Outcome out = RunDoor(dir.Path());
    // Released only after the door has ended; any earlier, one of its later attempts could have
    // got the lock.
    other.Release();
    EXPECT_EQ(out.Code, 0);
    // The report line is the first; the screen then shows the empty record.
    EXPECT_NE(out.Screen.find("Current User    :                     Calls Made By You  : 0"), std::string::npos)
        << out.Screen;
    EXPECT_EQ(e2e::DirChecksums(dir.Path()), before);
}

TEST(BbsFiles, HeaderLockRefusalIsReportedBeforeTheScreen)
{
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.NodeCount=2", "config.DelayMethod=3"}));
    OtherNode other(dir.File("USER.SL2"), 0, 12);
    // Declared after `other` and therefore destroyed before it, so the lock is held for as long as
    // the terminal exists. No key is sent: the output is examined while the door waits at its
    // prompt.
    e2e::Terminal term;
    e2e::Command cmd;
    cmd.Argv = {Door};
    cmd.Cwd = dir.Path();
    ASSERT_TRUE(term.Start(cmd));
    // The LOCK line is written before the screen is cleared; the raw output keeps it.
    ASSERT_TRUE(term.WaitForText("Press Any Key"));
    EXPECT_NE(term.Raw().find("LOCK Error 33 on file "), std::string::npos);
    EXPECT_NE(term.Raw().find("USER.SL2"), std::string::npos);
}

pid_t Spawn(const std::string& dir)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    char* argv[] = {const_cast<char*>(Door), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself and 0 on success, so errno is not looked at.
    EXPECT_EQ(posix_spawn(&pid, Door, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::vector<int> RunNodesAtOnce(const std::string& dir, int count)
{
    std::vector<pid_t> pids;
    // All the doors are started before the first is waited for, so that their runs can overlap.
    // One that ends early keeps its status until waitpid collects it.
    for (int i = 0; i < count; ++i) pids.push_back(Spawn(dir));
    std::vector<int> codes;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A door killed by a signal has no exit code; -1 keeps it from passing as 0.
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

TEST(BbsFiles, EightNodesGrowAnEmptyNodeFileTogether)
{
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.NodeCount=7", "--nodes-bytes", "0"}));
    ASSERT_EQ(e2e::ReadWholeFile(dir.File("NODES.SL2")).size(), 0u);
    auto codes = RunNodesAtOnce(dir.Path(), 8);
    EXPECT_EQ(codes, std::vector<int>(8, 0));
    // Records 0 to 7 for a NodeCount of 7, at 128 bytes each, make 1024 zero bytes. Doors that
    // each added records without regard to the others would leave the file longer.
    EXPECT_EQ(e2e::ReadWholeFile(dir.File("NODES.SL2")), std::string(8 * 128, '\0'));
}

TEST(BbsFiles, EightNodesLeaveExistingRecordsAlone)
{
    e2e::TempDir dir;
    // Record 0 gets values other than zero, so that a door that wrote blank records over existing
    // ones would change the checksum.
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.NodeCount=7", "node0.TotalCalls=90210", "node0.Activity=4"}));
    auto before = e2e::DirChecksums(dir.Path());
    auto codes = RunNodesAtOnce(dir.Path(), 8);
    EXPECT_EQ(codes, std::vector<int>(8, 0));
    EXPECT_EQ(e2e::DirChecksums(dir.Path()), before);
}

}  // namespace
