// The test build of the door on a pseudo-terminal, with its trace read as it
// comes, so that the test can act at a stop and end a run that waits on a
// stuck line.
#include "DoorRun.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>

namespace hostfaults {

namespace {

const int QuietLimitMs = 30000;  // a run that sends nothing for this long is taken as hung

TraceLine Parse(const std::string& line)
{
    TraceLine t;
    std::istringstream in(line);
    in >> t.Number >> t.Kind >> t.Object >> t.Fd >> t.Result >> t.Errno >> t.Lock;
    return t;
}

// Reads what `fd` has into `into`; false at its end.
bool Take(int fd, std::string& into)
{
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, size_t(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

bool SameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VQUIT] == b.c_cc[VQUIT] &&
           a.c_cc[VSUSP] == b.c_cc[VSUSP] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

DoorRun RunFaultingDoor(const RunOptions& o)
{
    DoorRun r;
    int master = -1, slave = -1;
    winsize ws = {25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        r.Hung = true;
        return r;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &r.Before);
    int trace[2], go[2], err[2];
    if (pipe2(trace, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
    // The keys' stop comes after the test's own.
    int keyStop = 0;
    for (char c : o.Stop) keyStop += c == ';';
    if (!o.Stop.empty()) ++keyStop;
    const std::string stops = o.Stop + (o.Stop.empty() ? "" : ";") + "poll stdin 1";

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(err[1], 2);
        dup2(trace[1], 3);
        dup2(go[0], 4);
        close_range(5, ~0U, 0);
        if (chdir(o.Dir.c_str()) != 0) _exit(120);
        unsetenv("ZARED");
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TERM", "xterm", 1);
        setenv("NODEGLASS_TRACE_FD", "3", 1);
        setenv("NODEGLASS_GO_FD", "4", 1);
        if (!o.Fault.empty()) setenv("NODEGLASS_FAULT", o.Fault.c_str(), 1);
        setenv("NODEGLASS_STOP", stops.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        execl(FAULTING_DOOR_BIN, FAULTING_DOOR_BIN, (char*)nullptr);
        _exit(121);
    }
    close(slave);
    close(trace[1]);
    close(go[0]);
    close(err[1]);

    std::string traceText;
    size_t parsed = 0;
    bool traceOpen = true, errOpen = true, outOpen = true;
    while (traceOpen || errOpen || outOpen) {
        pollfd p[3] = {{trace[0], short(traceOpen ? POLLIN : 0), 0},
                       {err[0], short(errOpen ? POLLIN : 0), 0},
                       {master, short(outOpen ? POLLIN : 0), 0}};
        int ready = poll(p, 3, QuietLimitMs);
        if (ready == 0) {
            r.Hung = true;
            kill(pid, SIGKILL);
            break;
        }
        if (ready < 0) continue;
        if (p[0].revents != 0) traceOpen = Take(trace[0], traceText);
        if (p[1].revents != 0) errOpen = Take(err[0], r.Err);
        // The terminal's end reads EIO once the door has gone and its output is read.
        if (p[2].revents != 0) outOpen = Take(master, r.Out);
        size_t nl;
        while ((nl = traceText.find('\n', parsed)) != std::string::npos) {
            std::string line = traceText.substr(parsed, nl - parsed);
            parsed = nl + 1;
            TraceLine t = Parse(line);
            if (t.Kind == "stop") {
                const int index = std::stoi(t.Object);
                if (index == keyStop) {
                    if (write(master, o.Keys.data(), o.Keys.size()) != ssize_t(o.Keys.size())) abort();
                } else if (o.AtStop) {
                    o.AtStop(index, pid);
                }
                if (write(go[1], "g", 1) != 1) abort();
            } else if (t.Kind == "stuck") {
                r.Stuck = true;
                kill(pid, SIGTERM);
            } else {
                r.Trace.push_back(t);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.Code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.Signal = WTERMSIG(status);
    tcgetattr(master, &r.After);  // the terminal side's modes, as the door left them
    close(master);
    close(trace[0]);
    close(go[1]);
    close(err[0]);
    return r;
}

}  // namespace hostfaults
