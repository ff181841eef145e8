// The ends of the program on the POSIX host, each in a child process: the
// error exit, a console whose output has gone, the ending signals, break
// checking, and end of input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
        Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], marker[0], ready[0], go[1]}) close(fd);
            MarkerFd = marker[1];
            ReadyFd = ready[1];
            GoFd = go[0];
            ClearExitHandlers();
            body();
            _exit(99);
        }
        for (int fd : {in[0], out[1], err[1], marker[1], ready[1], go[0]}) close(fd);
        if (!input.empty()) {
            ASSERT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
        }
        close(in[1]);
        if (outputGone) close(out[0]);
        Out = outputGone ? -1 : out[0];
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

TEST(HostExits, LostOutputTakesTheErrorExitOnce)
{
    Child c;
    c.Start(
        [] {
            ConsoleStart();
            InstallExitHandler(MarkExitAndWrite);  // writes again while ending
            WriteLine("hello");
            Delay(0);  // flushes
            DosExit(0);
        },
        "", true);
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
