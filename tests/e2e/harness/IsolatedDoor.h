// The door run in a mount namespace of its own, whose /dev is an empty
// tmpfs holding, at /dev/log, a system log socket of the run's own (or
// none): one whose reader reads what the door sent once it has ended, or
// one stuck before the door starts (a datagram socket whose queue is full,
// a stream listener whose backlog is full and that never accepts).
//
// The namespace is the host's own where the run may make one (root), else
// one inside a user namespace of its own; where neither is allowed the run
// says why in Skip. Header only, without the test library, so that the
// benchmarks take the same runs.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace isolated {

enum class LogSocket {
    None,               // no /dev/log
    Datagram,           // read once the door has ended
    DatagramFull,       // its queue filled before the door starts, never read
    StreamBacklogFull,  // listening, its backlog filled, never accepting
};

struct DoorStart {
    std::string Door;  // the program
    std::string Cwd;
    std::vector<std::pair<std::string, std::string>> Env;  // over the environment, after Unset
    std::vector<std::string> Unset;
    LogSocket Socket = LogSocket::None;
    bool ErrToOut = false;    // standard error is the caller's line (standard output)
    bool ErrFull = false;     // standard error is a pipe filled before the door starts, never read
    std::string Full;         // when not empty, a file made into the host's /dev/full
    bool HoldInput = false;   // standard input stays open (else at its end at once)
    std::string WaitFor;      // text on standard output to wait for, then Signal is sent
    int Signal = 0;
    int LimitMs = 10000;      // then the door is killed
    std::function<bool()> InChild;  // run in the door's process before it starts; false: exit 121
};

struct DoorEnd {
    std::string Skip;      // why the run could not be made; empty when it was
    bool Ended = false;    // it ended by itself within the limit
    int Code = -1;         // its exit code, -1 when a signal ended it
    int Signal = 0;        // the signal that ended it
    double Ms = 0;         // from its start, or from the signal, to its end
    std::string Out, Err;  // standard output; standard error, when a pipe of its own
    std::vector<std::string> Syslog;  // what reached a Datagram socket
};

inline double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the door from this process with pipes for its standard handles,
// until it ends or the limit passes (it is killed then).
inline DoorEnd RunDoor(const DoorStart& s)
{
    DoorEnd r;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        r.Skip = "pipe failed";
        return r;
    }
    if (s.ErrFull) {
        // Filled through an open file description of its own that does not
        // block: the door's stays as the door would get it.
        int filler = open(("/proc/self/fd/" + std::to_string(err[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        char block[4096] = {};
        while (filler >= 0 && write(filler, block, sizeof block) > 0) {
        }
        if (filler < 0 || errno != EAGAIN) r.Skip = "fill a pipe";
        if (filler >= 0) close(filler);
        if (!r.Skip.empty()) return r;
    }
    double start = NowMs();
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& name : s.Unset) unsetenv(name.c_str());
        for (const auto& [name, value] : s.Env) setenv(name.c_str(), value.c_str(), 1);
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core file from a crash signal sent here
        if (chdir(s.Cwd.c_str()) != 0) _exit(120);
        if (s.InChild && !s.InChild()) _exit(121);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(s.ErrToOut ? out[1] : err[1], 2);
        execl(s.Door.c_str(), s.Door.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    if (!s.HoldInput) close(in[1]);
    close(out[1]);
    close(err[1]);
    bool signalled = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int unread = -1;  // a full standard error, kept open but not read
    if (s.ErrFull) std::swap(unread, fds[1].fd);
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int left = int(start + s.LimitMs - NowMs());
        if (left <= 0) break;
        if (poll(fds, 2, left) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? r.Out : r.Err).append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (!signalled && s.Signal != 0 && r.Out.find(s.WaitFor) != std::string::npos) {
            signalled = true;
            start = NowMs();
            kill(pid, s.Signal);
        }
    }
    // Both pipes at their end: the door has ended, or is killed now.
    r.Ended = fds[0].fd < 0 && fds[1].fd < 0;
    if (!r.Ended) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.Ms = NowMs() - start;
    for (int fd : {fds[0].fd, fds[1].fd, unread, s.HoldInput ? in[1] : -1})
        if (fd >= 0) close(fd);
    r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

inline void PutString(int fd, const std::string& s)
{
    uint32_t n = uint32_t(s.size());
    if (write(fd, &n, sizeof n) != sizeof n || write(fd, s.data(), s.size()) != ssize_t(s.size())) _exit(3);
}

inline bool GetString(const std::string& all, size_t& at, std::string& s)
{
    uint32_t n;
    if (at + sizeof n > all.size()) return false;
    memcpy(&n, all.data() + at, sizeof n);
    at += sizeof n;
    if (at + n > all.size()) return false;
    s = all.substr(at, n);
    at += n;
    return true;
}

inline bool WriteFile(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// A mount namespace of this process's own: the host's, else one inside a
// user namespace where this user is root. Null, or what was refused.
inline const char* OwnMountNamespace()
{
    if (unshare(CLONE_NEWNS) == 0) return nullptr;
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare(CLONE_NEWUSER | CLONE_NEWNS)";
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return "the user namespace's id maps";
    return nullptr;
}

inline sockaddr_un DevLog()
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, "/dev/log");
    return address;
}

inline int ConnectDevLog(int type)
{
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = DevLog();
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    int err = errno;
    if (fd >= 0) close(fd);
    errno = err;
    return -1;
}

// Fills the queue of the datagram socket at /dev/log until a new sender is
// refused at once. The queue holds a number of datagrams, and each sender
// only so many bytes unread, so it may take more than one sender.
inline bool FillDatagramQueue()
{
    for (int senders = 0; senders < 256; ++senders) {
        int probe = ConnectDevLog(SOCK_DGRAM);
        if (probe < 0) return false;
        while (send(probe, "x", 1, MSG_DONTWAIT) == 1) {
        }
        if (errno != EAGAIN) return false;
        int check = ConnectDevLog(SOCK_DGRAM);
        if (check < 0) return false;
        bool full = send(check, "x", 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
        close(check);
        if (full) return true;  // the senders stay open, their datagrams queued
    }
    return false;
}

// Fills the backlog of the stream listener at /dev/log until a connection
// is refused at once.
inline bool FillBacklog()
{
    for (int pending = 0; pending < 256; ++pending)
        if (ConnectDevLog(SOCK_STREAM) < 0) return errno == EAGAIN;  // the pending ones stay open
    return false;
}

// The socket at /dev/log of `kind`, made and made stuck as it says; -1 and
// what failed in `why`.
inline int MakeDevLog(LogSocket kind, const char*& why)
{
    if (kind == LogSocket::None) return -1;
    bool stream = kind == LogSocket::StreamBacklogFull;
    int fd = socket(AF_UNIX, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    sockaddr_un address = DevLog();
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = "bind /dev/log";
        return -1;
    }
    chmod("/dev/log", 0666);
    if (stream && (listen(fd, 1) != 0 || !FillBacklog()))
        why = "fill the backlog of /dev/log";
    else if (kind == LogSocket::DatagramFull && !FillDatagramQueue())
        why = "fill the queue of /dev/log";
    return fd;
}

// The run of `s` in a mount namespace of its own (above).
inline DoorEnd Skipped(const std::string& why)
{
    DoorEnd r;
    r.Skip = why;
    return r;
}

inline DoorEnd RunIsolated(const DoorStart& s)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Skipped("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        auto skip = [&](const char* what) {
            PutString(report[1], std::string("S") + what + ": " + strerror(errno));
            _exit(0);
        };
        if (const char* refused = OwnMountNamespace()) skip(refused);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip("mount --make-rprivate /");
        if (!s.Full.empty() && mount("/dev/full", s.Full.c_str(), nullptr, MS_BIND, nullptr) != 0)
            skip("bind /dev/full");
        if (mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) skip("mount tmpfs on /dev");
        const char* why = nullptr;
        int sock = MakeDevLog(s.Socket, why);
        if (why != nullptr) skip(why);
        DoorEnd r = RunDoor(s);
        if (!r.Skip.empty()) skip(r.Skip.c_str());
        PutString(report[1], "R");
        PutString(report[1], std::to_string(r.Ended) + " " + std::to_string(r.Code) + " " +
                                 std::to_string(r.Signal) + " " + std::to_string(r.Ms));
        PutString(report[1], r.Out);
        PutString(report[1], r.Err);
        // The door sent before it ended: whatever it sent is queued now.
        char datagram[65536];
        ssize_t n;
        while (s.Socket == LogSocket::Datagram && (n = recv(sock, datagram, sizeof datagram, MSG_DONTWAIT)) >= 0)
            PutString(report[1], std::string(datagram, size_t(n)));
        _exit(0);
    }
    close(report[1]);
    std::string all;
    char buffer[65536];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            all.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(report[0]);
    waitpid(pid, nullptr, 0);
    DoorEnd r;
    size_t at = 0;
    std::string head, figures;
    if (!GetString(all, at, head)) return Skipped("the helper reported nothing");
    if (head[0] == 'S') return Skipped(head.substr(1));
    GetString(all, at, figures);
    int ended = 0;
    sscanf(figures.c_str(), "%d %d %d %lf", &ended, &r.Code, &r.Signal, &r.Ms);
    r.Ended = ended != 0;
    GetString(all, at, r.Out);
    GetString(all, at, r.Err);
    std::string datagram;
    while (GetString(all, at, datagram)) r.Syslog.push_back(datagram);
    return r;
}

}  // namespace isolated
