// How long a stuck system log socket holds the door: the door is run in a
// mount namespace of its own whose /dev/log takes nothing (a datagram socket
// whose queue is full and whose reader has stopped; a stream listener whose
// backlog is full and that never accepts), at the end of a run that finds
// no BBS files and on a crash signal in the key wait. Timed from the door's
// start (or from the signal) to its end; a door still running after LIMIT
// seconds is killed, and the row says so. The baseline is the same run with
// no /dev/log at all.
//
// The second table: standard error the last destination, and one that
// takes nothing (a full pipe whose reader is alive, a pseudo-terminal whose
// output is stopped), with /proc hidden (a chroot without it) and with the
// door run as `nobody`, another user than the owner of the pipe or terminal
// (only when this runs as root): at the end of a run that finds no BBS
// files, on SIGTERM and on SIGSEGV in the key wait; the baseline is the
// same runs with /proc hidden and a standard error pipe that is read.
//
// Usage: stuck_log [RUNS [LIMIT [NODEGLASS MKBBS]]]; by default 20 runs and
// a 10 s limit, with both programs taken from the build directory above
// this one. Needs a mount namespace of its own (root, or user namespaces).
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/DoorPty.h"
#include "tests/e2e/harness/IsolatedDoor.h"

namespace {

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "stuck_log: %s\n", why.c_str());
    exit(1);
}

// Runs `s` `runs` times and prints the row `what` (`width` wide) of the times.
void TimeRuns(const char* what, int width, const isolated::DoorStart& s, int runs)
{
    std::vector<double> ms;
    int ended = 0;
    for (int i = 0; i < runs; ++i) {
        isolated::DoorEnd r = isolated::RunIsolated(s);
        if (!r.Skip.empty()) Fail("no mount namespace of its own: " + r.Skip);
        ms.push_back(r.Ms);
        ended += r.Ended ? 1 : 0;
    }
    std::sort(ms.begin(), ms.end());
    printf("%-*s %10.1f %10.1f %10.1f  %d of %d", width, what, ms.front(), ms[ms.size() / 2], ms.back(), ended, runs);
    if (ended < runs) printf(" (%d killed at the limit)", runs - ended);
    printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 20;
    if (runs < 1) runs = 1;
    int limit = argc > 2 ? atoi(argv[2]) : 10;
    if (limit < 1) limit = 1;
    if (argc <= 4 && BuildDir().empty()) Fail("cannot find this program's directory");
    std::string door = argc > 4 ? argv[3] : BuildDir() + "/nodeglass";
    std::string mkbbs = argc > 4 ? argv[4] : BuildDir() + "/mkbbs";

    char emptyTemplate[] = "/tmp/ngstuckXXXXXX";
    char goodTemplate[] = "/tmp/ngstuckXXXXXX";
    if (mkdtemp(emptyTemplate) == nullptr || mkdtemp(goodTemplate) == nullptr) Fail("no temporary directory");
    std::string good = goodTemplate;
    if (system(("'" + mkbbs + "' '" + good + "' >/dev/null").c_str()) != 0) Fail("mkbbs failed");

    using isolated::LogSocket;
    const struct {
        const char* What;
        LogSocket Socket;
        bool Crash;
    } cases[] = {
        {"no /dev/log, at the end", LogSocket::None, false},
        {"datagram, queue full, at the end", LogSocket::DatagramFull, false},
        {"datagram, queue full, crash signal", LogSocket::DatagramFull, true},
        {"stream, backlog full, at the end", LogSocket::StreamBacklogFull, false},
        {"stream, backlog full, crash signal", LogSocket::StreamBacklogFull, true},
    };
    printf("%-38s %10s %10s %10s  %s\n", "/dev/log", "min ms", "median ms", "max ms", "ended");
    for (const auto& c : cases) {
        isolated::DoorStart s;
        s.Door = door;
        s.Cwd = c.Crash ? good : emptyTemplate;
        s.Unset = {"ZARED", "NODEGLASS_LOG", "NODEGLASS_TELNET"};
        s.Env = {{"LC_ALL", "C.UTF-8"}};
        s.Socket = c.Socket;
        s.LimitMs = limit * 1000;
        if (c.Crash) {
            s.HoldInput = true;
            s.WaitFor = "Press Any Key To Continue......";
            s.Signal = SIGSEGV;
        }
        TimeRuns(c.What, 38, s, runs);
    }
    // Every user may run the door in both directories.
    chmod(emptyTemplate, 0777);
    if (system(("chmod -R a+rwX '" + good + "'").c_str()) != 0) Fail("chmod failed");
    const struct {
        const char* What;
        bool HideProc, Nobody, Terminal;
        int Signal;  // 0: the run's own end
        bool Read = false;  // the baseline: a pipe that is read
    } errCases[] = {
        {"baseline: /proc hidden, pipe read, at the end", true, false, false, 0, true},
        {"baseline: /proc hidden, pipe read, SIGTERM", true, false, false, SIGTERM, true},
        {"baseline: /proc hidden, pipe read, SIGSEGV", true, false, false, SIGSEGV, true},
        {"/proc hidden, full pipe, at the end", true, false, false, 0},
        {"/proc hidden, full pipe, SIGTERM", true, false, false, SIGTERM},
        {"/proc hidden, full pipe, SIGSEGV", true, false, false, SIGSEGV},
        {"/proc hidden, stopped terminal, at the end", true, false, true, 0},
        {"/proc hidden, stopped terminal, SIGTERM", true, false, true, SIGTERM},
        {"/proc hidden, stopped terminal, SIGSEGV", true, false, true, SIGSEGV},
        {"other user, full pipe, at the end", false, true, false, 0},
        {"other user, full pipe, SIGTERM", false, true, false, SIGTERM},
        {"other user, full pipe, SIGSEGV", false, true, false, SIGSEGV},
        {"other user, stopped terminal, at the end", false, true, true, 0},
        {"other user, stopped terminal, SIGTERM", false, true, true, SIGTERM},
        {"other user, stopped terminal, SIGSEGV", false, true, true, SIGSEGV},
    };
    printf("\n%-44s %10s %10s %10s  %s\n", "standard error", "min ms", "median ms", "max ms", "ended");
    for (const auto& c : errCases) {
        if (c.Nobody && geteuid() != 0) {
            printf("%-48s (not root: no other user to run as)\n", c.What);
            continue;
        }
        isolated::DoorStart s;
        s.Door = door;
        s.Cwd = c.Signal != 0 ? good : emptyTemplate;
        s.Unset = {"ZARED", "NODEGLASS_LOG", "NODEGLASS_TELNET"};
        s.Env = {{"LC_ALL", "C.UTF-8"}};
        s.HideProc = c.HideProc;
        if (c.Nobody) s.InChild = isolated::BecomeNobody;
        s.ErrFull = !c.Terminal && !c.Read;
        s.ErrStopped = c.Terminal;
        s.LimitMs = limit * 1000;
        if (c.Signal != 0) {
            s.HoldInput = true;
            s.WaitFor = "Press Any Key To Continue......";
            s.Signal = c.Signal;
        }
        TimeRuns(c.What, 48, s, runs);
    }
    return system(("rm -rf '" + std::string(emptyTemplate) + "' '" + good + "'").c_str()) == 0 ? 0 : 1;
}
