// The shared-file layer on the POSIX host, against other processes: another
// node's header lock, another node's record lock released while the door
// waits, and the header lock let go at every end of the program.
//
// Each door runs in a child process of its own (its ends leave the process),
// with standard input from /dev/null and standard output into a pipe that
// the test reads. The other node is another child holding an open-file-
// description lock, as a BBS node on the same machine would.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "bbsdata/UserFile.h"
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/Platform.h"
#include "sharefile/RetriedIo.h"
#include "sharefile/SharedFile.h"

namespace {

const int WaitMillis = 90000;  // a guard against a hung child, not a measure

// USER.SL2: RecordSize 16, DataOffset 32, then bytes that hold their offset.
std::vector<uint8_t> UserFileBytes()
{
    std::vector<uint8_t> b(256);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i);
    const uint8_t header[12] = {0, 0, 16, 0, 32, 0, 0, 0, 0, 0, 0, 0};
    std::copy(header, header + 12, b.begin());
    return b;
}

class TempBbs {
public:
    TempBbs()
    {
        char dir[] = "/tmp/nodeglass-host-XXXXXX";
        if (mkdtemp(dir) == nullptr) ADD_FAILURE() << "mkdtemp: " << errno;
        Dir = dir;
        std::vector<uint8_t> bytes = UserFileBytes();
        int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) ADD_FAILURE() << "write";
        close(fd);
    }
    ~TempBbs()
    {
        unlink(Path().c_str());
        rmdir(Dir.c_str());
    }
    std::string Path() const { return Dir + "/USER.SL2"; }
    std::string Dir;
};

// One byte from `fd`, waiting at most WaitMillis; 0 on end or timeout.
char ReadByte(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, WaitMillis) <= 0) return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

void WriteByte(int fd, char c)
{
    if (write(fd, &c, 1) != 1) ADD_FAILURE() << "pipe write";
}

// A write lock over [start, start + length), as a node takes it.
struct flock WriteLockOver(off_t start, off_t length)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fl;
}

// Another node: a process that opens the file and holds a write lock on
// [start, start + length) until Release.
class OtherNode {
public:
    OtherNode(const std::string& path, off_t start, off_t length)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) ADD_FAILURE() << "pipe";
        Pid = fork();
        if (Pid == 0) {
            close(ready[0]);
            close(go[1]);
            int fd = open(path.c_str(), O_RDWR);
            struct flock fl = WriteLockOver(start, length);
            char answer = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'E';
            if (write(ready[1], &answer, 1) != 1) _exit(3);
            ReadByte(go[0]);  // until told, or the test is gone
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        Go = go[1];
        Locked = ReadByte(ready[0]) == 'L';
        close(ready[0]);
    }
    ~OtherNode() { Release(); }
    void Release()
    {
        if (Pid <= 0) return;
        // A byte, not the end of the pipe: a door forked later holds a copy
        // of this end too.
        WriteByte(Go, 'G');
        close(Go);
        int status;
        waitpid(Pid, &status, 0);
        Pid = -1;
    }
    bool Locked = false;

private:
    pid_t Pid = -1;
    int Go = -1;
};

// A door process: runs `body` on the POSIX platform in `dir`, then ends with
// exit code 0 unless the body ended it.
class DoorProcess {
public:
    DoorProcess(const std::string& dir, const std::function<void()>& body)
    {
        int out[2];
        if (pipe(out) != 0) ADD_FAILURE() << "pipe";
        Pid = fork();
        if (Pid == 0) {
            close(out[0]);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(out[1]);
            if (chdir(dir.c_str()) != 0) _exit(3);
            ConsoleStart();
            body();
            DosExit(0);
        }
        close(out[1]);
        Out = out[0];
    }
    ~DoorProcess() { Finish(); }
    // Collects the output until the process ends; returns its exit code
    // (-1: it did not end normally).
    int Finish()
    {
        if (Pid <= 0) return Code;
        char buffer[4096];
        for (;;) {
            pollfd p = {Out, POLLIN, 0};
            if (poll(&p, 1, WaitMillis) <= 0) {
                kill(Pid, SIGKILL);
                ADD_FAILURE() << "the door process hung";
                break;
            }
            ssize_t n = read(Out, buffer, sizeof buffer);
            if (n <= 0) break;
            Output.append(buffer, size_t(n));
        }
        close(Out);
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return Code;
    }
    void Signal(int sig) { kill(Pid, sig); }
    std::string Output;

private:
    pid_t Pid = -1;
    int Out = -1;
    int Code = -1;
};

// From the outside: does anyone hold a lock over [start, start + length)?
bool RegionHeld(const std::string& path, off_t start, off_t length)
{
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = WriteLockOver(start, length);
    bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    return held;
}

// From the outside: take the lock and let it go again.
bool CanLock(const std::string& path, off_t start, off_t length)
{
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = WriteLockOver(start, length);
    bool locked = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0;
    close(fd);
    return locked;
}

void StartDoorCore(uint8_t delayMethod)
{
    DetectMultitasker();
    InitSharedFiles();
    SetFileMode(66);
    MultinodeActive = true;
    DelayMethod = delayMethod;
}

void AssignName(FileRec& f, const char* name)
{
    PString text;
    PStrAssign(text, name);
    FileAssign(f, text);
}

TEST(HostSharedFile, HeaderLockedByAnotherNode)
{
    TempBbs bbs;
    OtherNode node(bbs.Path(), 0, 12);
    ASSERT_TRUE(node.Locked);
    DoorProcess door(bbs.Dir, [] {
        StartDoorCore(3);  // pauses return at once: the 46 attempts take no time
        SharedFile f = BlankSharedFile;
        AssignName(f.File, "USER.SL2");
        bool opened = ShareOpen(f);
        WriteCStr("opened ");
        WriteInt(opened);
        WriteCStr(" size ");
        WriteInt(f.RecordSize);
        WriteCStr(" depth ");
        WriteInt(f.LockDepth);
        WriteLineEnd();
        ShareClose(f);
    });
    EXPECT_EQ(door.Finish(), 0) << door.Output;
    EXPECT_EQ(door.Output.find("LOCK Error 33 on file USER.SL2\r\n"), 0u) << door.Output;
    EXPECT_NE(door.Output.find("opened 1 size 0 depth 0\r\n"), std::string::npos) << door.Output;
}

TEST(HostSharedFile, ReadWaitsForAnotherNodesRecordLock)
{
    TempBbs bbs;
    OtherNode node(bbs.Path(), 100, 50);
    ASSERT_TRUE(node.Locked);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    DoorProcess door(bbs.Dir, [&ready] {
        close(ready[0]);
        StartDoorCore(2);  // real pauses by the tick count
        FileRec f = {};
        AssignName(f, "USER.SL2");
        FileReset(f, 1);
        uint16_t opened = IoResult();
        uint8_t buffer[20] = {};
        // The record is held right now: a plain read is refused.
        FileSeek(f, 120);
        (void)IoResult();
        FileBlockRead(f, buffer, sizeof buffer);
        uint16_t plain = IoResult();
        WriteByte(ready[1], 'R');
        ReadRetried(f, buffer, 120, sizeof buffer);
        bool same = true;
        for (int i = 0; i < 20; ++i) same = same && buffer[i] == uint8_t(120 + i);
        WriteCStr("open ");
        WriteInt(opened);
        WriteCStr(" plain ");
        WriteInt(plain);
        WriteCStr(same ? " same" : " different");
        WriteLineEnd();
    });
    close(ready[1]);
    ASSERT_EQ(ReadByte(ready[0]), 'R');
    close(ready[0]);
    usleep(300000);  // the door is into its retries by now; the outcome does not depend on it
    node.Release();
    EXPECT_EQ(door.Finish(), 0) << door.Output;
    EXPECT_EQ(door.Output.find("open 0 plain 33 same\r\n"), 0u) << door.Output;
}

// The door takes the header lock through the user file, opens and closes a
// second handle on the file (the lock must survive that), and then ends in
// one of its ways; right after, another node can take the header.
TEST(HostSharedFile, HeaderLockReleasedAtEveryEnd)
{
    const struct {
        const char* what;
        int code;
        int end;  // 0 DosExit(2), 1 RunError(204), 2 a failed read, 3 SIGTERM during a pause
    } cases[] = {
        {"exit code 2", 2, 0},
        {"the error exit", 204, 1},
        {"a read past the end", 2, 2},
        {"SIGTERM while pausing", 255, 3},
    };
    for (const auto& c : cases) {
        TempBbs bbs;
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        int end = c.end;
        DoorProcess door(bbs.Dir, [&ready, &go, end] {
            close(ready[0]);
            close(go[1]);
            StartDoorCore(2);
            InitUserFile();
            bool locked = OpenUserFile() && ShareLock(UserFile);
            CatchUpFileSize(UserFile.File);  // a second handle, opened and closed
            WriteByte(ready[1], locked ? 'L' : 'E');
            ReadByte(go[0]);
            uint8_t buffer[16];
            switch (end) {
            case 0: DosExit(2);
            case 1: RunError(204, "HostTest");
            case 2: ReadRetried(UserFile.File, buffer, 4096, sizeof buffer); break;
            default:
                for (;;) PauseTicks(9);
            }
        });
        close(ready[1]);
        close(go[0]);
        ASSERT_EQ(ReadByte(ready[0]), 'L') << c.what;
        close(ready[0]);
        EXPECT_TRUE(RegionHeld(bbs.Path(), 0, 12)) << c.what;
        if (c.end == 3) {
            WriteByte(go[1], 'G');
            usleep(100000);
            door.Signal(SIGTERM);
        } else {
            WriteByte(go[1], 'G');
        }
        close(go[1]);
        EXPECT_EQ(door.Finish(), c.code) << c.what << ": " << door.Output;
        EXPECT_TRUE(CanLock(bbs.Path(), 0, 12)) << c.what;
    }
}

}  // namespace
