// The door run in a mount namespace of its own, whose /dev is an empty
// tmpfs holding, at /dev/log, a system log socket of the run's own (or
// none): one whose reader reads what the door sent once it has ended, or
// one stuck before the door starts (a datagram socket whose queue is full,
// a stream listener whose backlog is full and that never accepts), or one
// of a kind the log cannot use. /proc may be hidden under an empty tmpfs,
// as in a chroot without it; standard error may be a pipe that is full, or
// a pseudo-terminal whose output is stopped.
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
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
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
    StreamStalled,      // listening, never accepting; once the door waits (WaitFor), the door's end of the
                        // connection is filled, so that it takes nothing more; read once the door has ended
    SeqPacket,          // a SOCK_SEQPACKET listener, which the log cannot use
};

struct DoorStart {
    std::string Door;  // the program
    std::string Cwd;
    std::vector<std::pair<std::string, std::string>> Env;  // over the environment, after Unset
    std::vector<std::string> Unset;
    LogSocket Socket = LogSocket::None;
    bool ErrToOut = false;    // standard error is the caller's line (standard output)
    bool ErrFull = false;     // standard error is a pipe filled before the door starts, read once it has ended
    size_t ErrRoom = 0;       // with ErrFull: bytes read back out of the full pipe before the door starts
    bool ErrStopped = false;  // standard error is a pseudo-terminal whose output is stopped (TCOOFF), read once
                              // the door has ended and its output started again
    std::string Fifo;         // when not empty, a FIFO made there, held open for reading, read once the door ended
    long FifoRoom = -1;       // -1: the FIFO starts empty; else it is filled and this many bytes read back
    bool HideProc = false;    // /proc hidden under an empty tmpfs (RunIsolated only)
    std::function<bool()> InNamespace;  // run in the namespace before the door (RunIsolated only)
    std::function<bool()> AfterDoor;    // run in the namespace once the door has ended (RunIsolated only)
    std::string Full;         // when not empty, a file made into the host's /dev/full
    bool HoldInput = false;   // standard input stays open (else at its end at once)
    std::string WaitFor;      // text on standard output to wait for, then Signal is sent
    int Signal = 0;
    int ThenInStall = 0;      // with StreamStalled: a second signal, sent once the door, ended by Signal, waits
                              // for its stalled socket to take its line
    int LimitMs = 10000;      // then the door is killed
    std::function<bool()> InChild;  // run in the door's process before it starts; false: exit 121
};

struct DoorEnd {
    std::string Skip;      // why the run could not be made; empty when it was
    bool Ended = false;    // it ended by itself within the limit
    int Code = -1;         // its exit code, -1 when a signal ended it
    int Signal = 0;        // the signal that ended it
    double Ms = 0;         // from its start, or from the signal, to its end
    std::string Out, Err;  // standard output; standard error, when a pipe or terminal of its own (past a
                           // full pipe's filling)
    std::string Fifo;      // what the FIFO got, past its filling
    std::vector<std::string> Syslog;  // what reached a Datagram socket; what a StreamStalled one holds, whole
};

// Makes this process `nobody`, another user than the owner of what it was
// given (its pipes, its terminal): false where it cannot (not root, or
// root only in a user namespace that maps no other user).
inline bool BecomeNobody()
{
    const passwd* pw = getpwnam("nobody");
    return pw != nullptr && geteuid() == 0 && setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 &&
           setuid(pw->pw_uid) == 0;
}

// Fills a pipe or FIFO through `fd` with zero bytes until it takes no more,
// then reads `room` of them back out through `reader`. The flags of `fd`
// are as they were after.
inline bool FillPipe(int fd, int reader, size_t room)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    bool full = errno == EAGAIN;
    fcntl(fd, F_SETFL, flags);
    for (size_t left = room; full && left > 0;) {
        ssize_t n = read(reader, block, left < sizeof block ? left : sizeof block);
        if (n <= 0) return false;
        left -= size_t(n);
    }
    return full;
}

// Everything `fd` holds now, without waiting, the filling (zero bytes) taken out.
inline std::string Drain(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, size_t(n));
    fcntl(fd, F_SETFL, flags);
    std::string kept;
    for (char c : all)
        if (c != 0) kept += c;
    return kept;
}

// Fills the send buffer of the door's end of its connection to /dev/log
// (the one socket among its descriptors) from here, so that it takes
// nothing more: its buffer made the smallest, then messages of filling sent
// until it refuses. Each is "-\0", a whole message of the stream.
inline bool StallDoorSocket(pid_t pid, int& doorFd)
{
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return false;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    int sock = -1;
    while (d != nullptr && sock < 0) {
        dirent* e = readdir(d);
        if (e == nullptr) break;
        char target[64] = {};
        if (readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1) > 0 &&
            strncmp(target, "socket:", 7) == 0)
            sock = int(syscall(SYS_pidfd_getfd, pidfd, doorFd = atoi(e->d_name), 0));
    }
    if (d != nullptr) closedir(d);
    close(pidfd);
    if (sock < 0) return false;
    int least = 1;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
    while (send(sock, "-", 2, MSG_DONTWAIT | MSG_NOSIGNAL) == 2) {
    }
    bool stalled = errno == EAGAIN;
    close(sock);
    return stalled;
}

inline double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the door from this process with pipes for its standard handles,
// until it ends or the limit passes (it is killed then).
// Sends `first` to the door and, traced from here, lets it run until it
// enters poll on `fd` (its stalled socket, which took nothing of its line),
// then sends `then`: the door is sure to be waiting for that socket when
// `then` comes. Signals that come to the door meanwhile are passed on.
inline bool SignalInStall(pid_t pid, int fd, int first, int then)
{
    if (ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0) return false;
    kill(pid, first);
    if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) return false;
    int status = 0, pass = 0;
    while (waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status)) {
        int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info;
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && (info.entry.nr == SYS_poll || info.entry.nr == SYS_ppoll)) {
                int polled = -1;
                iovec here = {&polled, sizeof polled}, there = {reinterpret_cast<void*>(info.entry.args[0]), sizeof polled};
                if (process_vm_readv(pid, &here, 1, &there, 1, 0) == sizeof polled && polled == fd) {
                    kill(pid, then);
                    return ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
                }
            }
        } else if (status >> 16 == 0 && sig != SIGTRAP) {
            pass = sig;  // a signal-delivery stop: the signal goes on to the door
        }
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(pass))) != 0) return false;
        pass = 0;
    }
    return false;
}

// A pseudo-terminal pair, its slave in raw mode (a line goes out as it is
// written) with its output stopped; false when none can be had.
inline bool StoppedTerminal(int& master, int& slave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (slave < 0 || tcgetattr(slave, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(slave, TCSANOW, &t) == 0 && tcflow(slave, TCOOFF) == 0;
}

// `master` and `slave` (a stopped terminal, for ErrStopped) may be made
// beforehand, where the run's /dev has no terminals.
inline DoorEnd RunDoor(const DoorStart& s, int master = -1, int slave = -1)
{
    DoorEnd r;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        r.Skip = "pipe failed";
        return r;
    }
    // The pipe is filled through the door's own description, its flags as
    // they were after: as the door gets it.
    if (s.ErrFull && !FillPipe(err[1], err[0], s.ErrRoom)) r.Skip = "fill a pipe";
    if (s.ErrStopped && master < 0 && !StoppedTerminal(master, slave)) r.Skip = "a stopped pseudo-terminal";
    int fifo = -1;
    if (!s.Fifo.empty()) {
        int writer = -1;
        if (mkfifo(s.Fifo.c_str(), 0666) != 0 || chmod(s.Fifo.c_str(), 0666) != 0 ||
            (fifo = open(s.Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0 ||
            (writer = open(s.Fifo.c_str(), O_WRONLY | O_CLOEXEC)) < 0 ||
            (s.FifoRoom >= 0 && !FillPipe(writer, fifo, size_t(s.FifoRoom))))
            r.Skip = "a FIFO to log to";
        if (writer >= 0) close(writer);
    }
    if (!r.Skip.empty()) return r;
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
        dup2(s.ErrToOut ? out[1] : s.ErrStopped ? slave : err[1], 2);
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
    if (s.ErrStopped) close(fds[1].fd), fds[1].fd = -1;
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
            int doorFd = -1;
            if (s.Socket == LogSocket::StreamStalled && !StallDoorSocket(pid, doorFd)) r.Skip = "stall the door's socket";
            start = NowMs();
            if (s.ThenInStall == 0)
                kill(pid, s.Signal);
            else if (!SignalInStall(pid, doorFd, s.Signal, s.ThenInStall))
                r.Skip = std::string("trace the door: ") + strerror(errno);
        }
    }
    // Both pipes at their end: the door has ended, or is killed now.
    r.Ended = fds[0].fd < 0 && fds[1].fd < 0;
    if (!r.Ended) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.Ms = NowMs() - start;
    if (unread >= 0) r.Err = Drain(unread);
    if (s.ErrStopped) {
        tcflow(slave, TCOON);
        r.Err = Drain(master);
    }
    if (fifo >= 0) r.Fifo = Drain(fifo);
    for (int fd : {fds[0].fd, fds[1].fd, unread, s.HoldInput ? in[1] : -1, master, slave, fifo})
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
    bool stream = kind == LogSocket::StreamBacklogFull || kind == LogSocket::StreamStalled;
    int type = kind == LogSocket::SeqPacket ? SOCK_SEQPACKET : stream ? SOCK_STREAM : SOCK_DGRAM;
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address = DevLog();
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = "bind /dev/log";
        return -1;
    }
    chmod("/dev/log", 0666);
    if (kind == LogSocket::StreamBacklogFull && (listen(fd, 1) != 0 || !FillBacklog()))
        why = "fill the backlog of /dev/log";
    else if ((kind == LogSocket::StreamStalled || kind == LogSocket::SeqPacket) && listen(fd, 16) != 0)
        why = "listen on /dev/log";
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

// The doors of `starts`, one after the other, in one mount namespace of
// their own (above): each start's InNamespace is run before its door.
inline std::vector<DoorEnd> RunIsolatedSeries(const std::vector<DoorStart>& starts)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {Skipped("pipe failed")};
    const DoorStart& first = starts.front();
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        auto skip = [&](const char* what) {
            PutString(report[1], std::string("S") + what + ": " + strerror(errno));
            _exit(0);
        };
        if (const char* refused = OwnMountNamespace()) skip(refused);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip("mount --make-rprivate /");
        if (!first.Full.empty() && mount("/dev/full", first.Full.c_str(), nullptr, MS_BIND, nullptr) != 0)
            skip("bind /dev/full");
        // The terminal is had while /dev still has them.
        int master = -1, slave = -1;
        if (first.ErrStopped && !StoppedTerminal(master, slave)) skip("a stopped pseudo-terminal");
        if (mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) skip("mount tmpfs on /dev");
        const char* why = nullptr;
        int sock = MakeDevLog(first.Socket, why);
        if (why != nullptr) skip(why);
        if (first.HideProc && mount("none", "/proc", "tmpfs", 0, "mode=0755") != 0) skip("mount tmpfs on /proc");
        for (const DoorStart& s : starts) {
            if (s.InNamespace && !s.InNamespace()) skip("set up the namespace");
            DoorEnd r = RunDoor(s, master, slave);
            if (!r.Skip.empty()) skip(r.Skip.c_str());
            if (s.AfterDoor && !s.AfterDoor()) skip("look at the namespace after the door");
            PutString(report[1], "R");
            PutString(report[1], std::to_string(r.Ended) + " " + std::to_string(r.Code) + " " +
                                     std::to_string(r.Signal) + " " + std::to_string(r.Ms));
            PutString(report[1], r.Out);
            PutString(report[1], r.Err);
            PutString(report[1], r.Fifo);
            std::vector<std::string> messages;
            // The door sent before it ended: whatever it sent is queued now.
            char datagram[65536];
            ssize_t n;
            while (s.Socket == LogSocket::Datagram && (n = recv(sock, datagram, sizeof datagram, MSG_DONTWAIT)) >= 0)
                messages.push_back(std::string(datagram, size_t(n)));
            // A stalled stream: every message it holds, each up to its NUL
            // (what follows the last NUL is a message left unfinished).
            int peer = s.Socket == LogSocket::StreamStalled ? accept4(sock, nullptr, nullptr, SOCK_NONBLOCK) : -1;
            if (peer >= 0) {
                std::string stream;
                while ((n = recv(peer, datagram, sizeof datagram, 0)) > 0) stream.append(datagram, size_t(n));
                close(peer);
                for (size_t at = 0; at < stream.size();) {
                    size_t end = stream.find('\0', at);
                    messages.push_back(end == std::string::npos ? stream.substr(at) + " (unfinished)"
                                                                : stream.substr(at, end - at));
                    at = end == std::string::npos ? stream.size() : end + 1;
                }
            }
            PutString(report[1], std::to_string(messages.size()));
            for (const std::string& m : messages) PutString(report[1], m);
        }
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
    std::vector<DoorEnd> ends;
    size_t at = 0;
    std::string head;
    while (GetString(all, at, head)) {
        if (head[0] == 'S') return {Skipped(head.substr(1))};
        DoorEnd r;
        std::string figures, count, message;
        GetString(all, at, figures);
        int ended = 0;
        sscanf(figures.c_str(), "%d %d %d %lf", &ended, &r.Code, &r.Signal, &r.Ms);
        r.Ended = ended != 0;
        GetString(all, at, r.Out);
        GetString(all, at, r.Err);
        GetString(all, at, r.Fifo);
        GetString(all, at, count);
        for (int i = atoi(count.c_str()); i > 0 && GetString(all, at, message); --i) r.Syslog.push_back(message);
        ends.push_back(r);
    }
    if (ends.size() != starts.size()) return {Skipped("the helper reported " + std::to_string(ends.size()) + " runs")};
    return ends;
}

inline DoorEnd RunIsolated(const DoorStart& s) { return RunIsolatedSeries({s}).front(); }

}  // namespace isolated
