// The ends of the program on the POSIX host, each in a child process: the
// error exit, a console whose output has gone, the ending signals, break
// checking, and end of input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include "platform/Platform.h"
#include "platform/common/Common.h"

namespace {

int MarkerFd = -1;  // the child's exit handler reports here
int ReadyFd = -1;   // the child says it is ready here
int GoFd = -1;      // and waits here for the parent

void MarkExit()
{
    ssize_t n = write(MarkerFd, "H", 1);
    (void)n;
}

void MarkExitAndWrite()
{
    MarkExit();
    WriteLine("handler output");
}

void SayReady()
{
    ssize_t n = write(ReadyFd, "R", 1);
    (void)n;
}

void WaitForGo()
{
    char c;
    while (read(GoFd, &c, 1) < 0) {
    }
}

std::string ReadAll(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    close(fd);
    return s;
}

struct Outcome {
    int Code = -1;
    std::string Out, Err, Marks;
};

struct Child {
    pid_t Pid = -1;
    int Out = -1, Err = -1, Marker = -1, Ready = -1, Go = -1;

    // Runs `body` in a child: standard input holds `input` (then its end),
    // standard output and error are pipes; with `outputGone` nobody reads
    // standard output.
    void Start(const std::function<void()>& body, const std::string& input = "", bool outputGone = false)
    {
        int in[2], out[2], err[2], marker[2], ready[2], go[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        ASSERT_EQ(pipe(marker), 0);
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        // Nobody reads: the read end is gone before the child exists, so
        // its first write fails whatever the order the two run in.
        if (outputGone) {
            close(out[0]);
            out[0] = -1;
        }
        Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], marker[0], ready[0], go[1]})
                if (fd >= 0) close(fd);
            MarkerFd = marker[1];
            ReadyFd = ready[1];
            GoFd = go[0];
            ClearExitHandlers();
            // The sysop's line goes to a file: without a system log it would
            // go to standard error, which these tests read for the door's own.
            setenv("NODEGLASS_LOG", "/dev/null", 1);
            body();
            _exit(99);
        }
        for (int fd : {in[0], out[1], err[1], marker[1], ready[1], go[0]}) close(fd);
        if (!input.empty()) {
            ASSERT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
        }
        close(in[1]);
        Out = out[0];
        Err = err[0];
        Marker = marker[0];
        Ready = ready[0];
        Go = go[1];
    }
    void AwaitReady()
    {
        char c = 0;
        ASSERT_EQ(read(Ready, &c, 1), 1);
    }
    void SendGo() { ASSERT_EQ(write(Go, "g", 1), 1); }
    // Waits up to `tenths` tenths of a second for the child to end; true,
    // with its status, when it did (it is reaped then).
    bool EndsWithin(int tenths, int& status)
    {
        pid_t done = 0;
        for (int i = 0; i < tenths && done == 0; ++i) {
            done = waitpid(Pid, &status, WNOHANG);
            if (done == 0) usleep(100 * 1000);
        }
        if (done != Pid) return false;
        Pid = -1;
        return true;
    }
    Outcome Finish()
    {
        Outcome o;
        close(Go);
        close(Ready);
        if (Out >= 0) o.Out = ReadAll(Out);
        o.Err = ReadAll(Err);
        o.Marks = ReadAll(Marker);
        int status = 0;
        waitpid(Pid, &status, 0);
        o.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
        return o;
    }
};

}  // namespace

TEST(HostExits, ErrorExitRunsHandlersThenWritesItsLine)
{
    Child c;
    c.Start([] {
        ConsoleStart();
        InstallExitHandler(MarkExit);
        WriteCStr("x");
        RunError(2, "Here");
    });
    Outcome o = c.Finish();
    EXPECT_EQ(o.Code, 2);
    EXPECT_EQ(o.Out, "xRuntime error 002 at Here.\r\n");
    EXPECT_EQ(o.Marks, "H");
}

// A pipe the door writes to whose reader has gone is a lost line: the run
// ends as a hang-up, through the handlers, and nothing more is written.
TEST(HostExits, BrokenPipeEndsTheRunAsAHangUp)
{
    Child c;
    c.Start(
        [] {
            ConsoleStart();
            InstallExitHandler(MarkExitAndWrite);  // writes again while ending
            WaitForGo();                           // the reader has gone by then
            WriteLine("hello");
            Delay(0);  // flushes
            DosExit(0);
        },
        "", true);
    c.SendGo();
    Outcome o = c.Finish();
    EXPECT_EQ(o.Code, 255);
    EXPECT_EQ(o.Err, "");
    EXPECT_EQ(o.Marks, "H");
}

// A write that fails for another reason than a lost line takes the error
// exit, once: standard output on a full device.
TEST(HostExits, FailedWriteTakesTheErrorExitOnce)
{
    Child c;
    c.Start([] {
        int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) != 1) _exit(98);
        ConsoleStart();
        InstallExitHandler(MarkExitAndWrite);
        WriteLine("hello");
        Delay(0);
        DosExit(0);
    });
    Outcome o = c.Finish();
    EXPECT_EQ(o.Code, 101);
    EXPECT_EQ(o.Err, "Runtime error 101 at WriteChar.\r\n");
    EXPECT_EQ(o.Marks, "H");
}

TEST(HostExits, HangupAndTerminateEndThroughTheHandlers)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        Child c;
        c.Start([] {
            ConsoleStart();
            InstallExitHandler(MarkExit);
            SetBreakCheck(false);
            SayReady();
            Delay(60000);
            DosExit(0);
        });
        c.AwaitReady();
        kill(c.Pid, sig);
        Outcome o = c.Finish();
        EXPECT_EQ(o.Code, 255) << sig;
        EXPECT_EQ(o.Marks, "H") << sig;
    }
}

// SIGINT comes while the child waits; then it writes and ends with 7.
TEST(HostExits, BreakEndsTheRunOnlyWhileCheckingIsOn)
{
    for (bool on : {false, true}) {
        Child c;
        c.Start([on] {
            ConsoleStart();
            InstallExitHandler(MarkExit);
            SetBreakCheck(on);
            SayReady();
            WaitForGo();
            WriteChar('x');
            DosExit(7);
        });
        c.AwaitReady();
        kill(c.Pid, SIGINT);
        c.SendGo();
        Outcome o = c.Finish();
        EXPECT_EQ(o.Code, on ? 255 : 7);
        EXPECT_EQ(o.Out, on ? "" : "x");
        EXPECT_EQ(o.Marks, "H");
    }
}

TEST(HostExits, KeysFromAPipeThenEndOfInput)
{
    Child c;
    c.Start(
        [] {
            ConsoleStart();
            uint8_t a = ReadKey();
            uint8_t b = ReadKey();
            uint8_t end = ReadKey();
            uint8_t again = ReadKey();
            DosExit(a == 'A' && b == 3 && end == 0 && again == 0 ? 9 : 1);
        },
        "A\x03");
    EXPECT_EQ(c.Finish().Code, 9);
}

// A caller's line that takes nothing more: the output waits, a terminate
// (or an alarm from outside, which is not the door's own) still ends the
// run at once, through the handlers.
TEST(HostExits, TerminateEndsARunWhoseOutputIsStuck)
{
    for (int sig : {SIGTERM, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        Child c;
        c.Start([] {
            ConsoleStart();
            InstallExitHandler(MarkExit);
            SayReady();
            for (int i = 0; i < 400000; ++i) WriteChar('x');  // far more than the pipe holds
            Delay(0);
            DosExit(0);
        });
        c.AwaitReady();
        usleep(200 * 1000);
        kill(c.Pid, sig);
        int status = 0;
        // Up to 10 s; it takes milliseconds.
        ASSERT_TRUE(c.EndsWithin(100, status)) << "the run did not end while its output was stuck";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(ReadAll(c.Marker), "H");
    }
}

// At the end the output that is left gets its time and is then dropped:
// the door's own alarm ends the last flush, and the run keeps its exit code.
TEST(HostExits, LastFlushIsGivenUpAfterItsTime)
{
    Child c;
    c.Start([] {
        ConsoleStart();
        InstallExitHandler(MarkExit);
        for (int i = 0; i < 60000; ++i) WriteChar('x');
        Delay(0);  // fills most of the pipe, which nobody reads
        for (int i = 0; i < 60000; ++i) WriteChar('y');
        DosExit(7);
    });
    int status = 0;
    ASSERT_TRUE(c.EndsWithin(100, status)) << "the last flush waited on";  // up to 10 s; the flush has 2
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ReadAll(c.Marker), "H");
}

// Started with standard output closed: the first file opened must not take
// its place, or the door's messages would be written into a BBS file.
TEST(HostExits, ClosedStandardOutputIsNotTakenByAFile)
{
    char path[] = "/tmp/ngexitXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "data", 4), 4);
    close(fd);
    static std::string Path;
    Path = path;
    Child c;
    c.Start([] {
        close(1);
        ConsoleStart();
        FileRec f;
        PString name;
        PStrAssign(name, Path.c_str());
        FileAssign(f, name);
        SetFileMode(66);
        FileReset(f, 1);
        WriteLine("a message for the caller");
        Delay(0);
        DosExit(IoResult() == 0 ? 0 : 3);
    });
    Outcome o = c.Finish();
    EXPECT_EQ(o.Code, 0);
    int check = open(path, O_RDONLY);
    ASSERT_GE(check, 0);
    EXPECT_EQ(ReadAll(check), "data");
    unlink(path);
}
