// Time from start to the key prompt: the door is started on a pseudo-terminal
// in the demo BBS and timed until the whole screen, the prompt and the last
// separator line, has arrived. The baseline is the same start of a program
// that does nothing (/bin/true), timed until its end: what any program costs
// to start on a terminal here.
//
// Usage: start_to_prompt [RUNS [NODEGLASS MKBBS]]; by default 20 runs, with
// both programs taken from the build directory above this one.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/DoorPty.h"

namespace {

[[noreturn]] void Fail(const std::string& why)
{
    fprintf(stderr, "start_to_prompt: %s\n", why.c_str());
    exit(1);
}

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Reads until `done` says so or the output ends; false on a timeout.
template <typename Done>
bool ReadUntil(int master, std::string& out, Done done)
{
    const double deadline = NowMs() + 30000;
    char buf[4096];
    while (!done()) {
        pollfd p = {master, POLLIN, 0};
        int left = int(deadline - NowMs());
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return true;  // the program has ended
        out.append(buf, size_t(n));
    }
    return true;
}

double TimeDoor(const std::string& door, const std::string& dir)
{
    const std::string separator = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "\xe2\x96\xba";
        return s;
    }();
    const std::string last = "Press Any Key To Continue......";
    pid_t pid;
    double start = NowMs();
    int master = StartOnPty(door, dir, false, pid);
    if (master < 0) Fail("cannot start the door on a pseudo-terminal");
    std::string out;
    bool ok = ReadUntil(master, out, [&] {
        size_t at = out.find(last);
        return at != std::string::npos && out.find(separator, at) != std::string::npos;
    });
    double took = NowMs() - start;
    kill(pid, SIGTERM);  // no countdown: the figure is taken
    int status;
    waitpid(pid, &status, 0);
    close(master);
    if (!ok) Fail("the door did not paint its screen");
    return took;
}

double TimeTrue(const std::string& dir)
{
    pid_t pid;
    double start = NowMs();
    int master = StartOnPty("/bin/true", dir, false, pid);
    if (master < 0) Fail("cannot start /bin/true on a pseudo-terminal");
    int status;
    waitpid(pid, &status, 0);
    double took = NowMs() - start;
    close(master);
    return took;
}

void Print(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    printf("%-34s %8.2f %8.2f %8.2f\n", what, ms.front(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 20;
    if (runs < 1) runs = 1;
    if (argc <= 3 && BuildDir().empty()) Fail("cannot find this program's directory");
    std::string door = argc > 3 ? argv[2] : BuildDir() + "/nodeglass";
    std::string mkbbs = argc > 3 ? argv[3] : BuildDir() + "/mkbbs";

    char dirTemplate[] = "/tmp/ngstartXXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) Fail("no temporary directory");
    std::string dir = dirTemplate;
    std::string cmd = "'" + mkbbs + "' '" + dir + "'";
    if (system(cmd.c_str()) != 0) Fail("mkbbs failed");

    std::vector<double> doorMs, trueMs;
    for (int i = 0; i < runs; ++i) {
        doorMs.push_back(TimeDoor(door, dir));
        trueMs.push_back(TimeTrue(dir));
    }
    std::filesystem::remove_all(dir);

    printf("Start to key prompt on a pseudo-terminal, %d runs (ms)\n", runs);
    printf("%-34s %8s %8s %8s\n", "", "min", "median", "max");
    Print("door: start to the painted screen", doorMs);
    Print("baseline: /bin/true, start to end", trueMs);
    return 0;
}
