// How long a stuck system log socket holds the door: the door is run in a
// mount namespace of its own whose /dev/log takes nothing (a datagram socket
// whose queue is full and whose reader has stopped; a stream listener whose
// backlog is full and that never accepts), at the end of a run that finds
// no BBS files and on a crash signal in the key wait. Timed from the door's
// start (or from the signal) to its end; a door still running after LIMIT
// seconds is killed, and the row says so. The baseline is the same run with
// no /dev/log at all.
//
// Usage: stuck_log [RUNS [LIMIT [NODEGLASS MKBBS]]]; by default 20 runs and
// a 10 s limit, with both programs taken from the build directory above
// this one. Needs a mount namespace of its own (root, or user namespaces).
#include <stdio.h>
#include <stdlib.h>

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
        std::vector<double> ms;
        int ended = 0;
        for (int i = 0; i < runs; ++i) {
            isolated::DoorEnd r = isolated::RunIsolated(s);
            if (!r.Skip.empty()) Fail("no mount namespace of its own: " + r.Skip);
            ms.push_back(r.Ms);
            ended += r.Ended ? 1 : 0;
        }
        std::sort(ms.begin(), ms.end());
        printf("%-38s %10.1f %10.1f %10.1f  %d of %d", c.What, ms.front(), ms[ms.size() / 2], ms.back(), ended, runs);
        if (ended < runs) printf(" (%d killed at the limit)", runs - ended);
        printf("\n");
    }
    return system(("rm -rf '" + std::string(emptyTemplate) + "' '" + good + "'").c_str()) == 0 ? 0 : 1;
}
