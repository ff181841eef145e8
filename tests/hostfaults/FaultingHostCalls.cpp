// The host's calls for a test build of the door: each passes through as in
// HostCalls.cpp, except one chosen call that fails, and every call is
// written to a trace. Linked in place of HostCalls.cpp (the executable
// defines every Host function, so the platform library's own set is not
// taken).
//
// Set through the environment:
//   NODEGLASS_FAULT="N ERRNO once|persist [K]"  call number N (from 0, over
//       every call of this set) fails with ERRNO without being made; with
//       persist every later call of the same kind fails too (or the next K
//       of them). A failing close still closes the descriptor, as close()
//       does on Linux whatever it answers.
//   NODEGLASS_TRACE_FD=FD  one line a call: "N KIND OBJECT FD RESULT ERRNO [LOCK]",
//       OBJECT the file name of the descriptor (stdin, stdout, stderr, the
//       base name of a file opened here, fdN, or "sleep"), FD the
//       descriptor (for an open, -1), LOCK "SETLK:W:START:LEN" for a lock
//       call.
//   NODEGLASS_STOP="KIND OBJECT NTH[;KIND OBJECT NTH...]" and
//       NODEGLASS_GO_FD=FD  before the NTH call (from 1) of KIND on OBJECT
//       the trace gets "N stop I" (I: which stop, from 0), and the call waits
//       for one byte on FD: the test acts on the files meanwhile.
//
// A sleep (a poll of no descriptors with a timeout) ends at once, so that a
// whole run, countdown included, takes milliseconds. When reads or writes
// fail with EAGAIN from then on, the line they are made on is stuck: a poll
// for it with a timeout times out at once, and one without a timeout says
// "stuck" in the trace and waits for a signal, as on a line that never
// becomes ready.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include "platform/posix/HostCalls.h"

namespace {

enum Kind { KRead, KWrite, KPoll, KOpen, KClose, KLseek, KFstat, KFcntl, KFcntlLock, KTcget, KTcset, KindCount };
const char* const KindNames[KindCount] = {"read",  "write", "poll",       "open",      "close",    "lseek",
                                          "fstat", "fcntl", "fcntl-lock", "tcgetattr", "tcsetattr"};

const int MaxFds = 256;
char FdNames[MaxFds][64];

bool Configured = false;
long FaultAt = -1;
int FaultErrno = 0;
bool Persist = false;
long PersistLeft = -1;  // later calls of the kind still to fail; < 0: all
int FaultKind = -1;  // the kind of the failed call, once it has failed
int TraceFd = -1;
struct Stop {
    int Kind;
    char Object[64];
    long Nth;
    long Seen;
};
const int MaxStops = 4;
Stop Stops[MaxStops];
int StopCount = 0;
int GoFd = -1;
long Count = 0;

int KindOf(const char* name)
{
    for (int k = 0; k < KindCount; ++k)
        if (strcmp(KindNames[k], name) == 0) return k;
    return -1;
}

void Configure()
{
    if (Configured) return;
    Configured = true;
    if (const char* f = getenv("NODEGLASS_FAULT")) {
        char mode[16] = "";
        if (sscanf(f, "%ld %d %15s %ld", &FaultAt, &FaultErrno, mode, &PersistLeft) >= 3)
            Persist = strcmp(mode, "persist") == 0;
    }
    if (const char* t = getenv("NODEGLASS_TRACE_FD")) TraceFd = atoi(t);
    if (const char* s = getenv("NODEGLASS_STOP")) {
        while (*s != 0 && StopCount < MaxStops) {
            char kind[32];
            Stop& stop = Stops[StopCount];
            if (sscanf(s, "%31s %63s %ld", kind, stop.Object, &stop.Nth) != 3) break;
            stop.Kind = KindOf(kind);
            stop.Seen = 0;
            ++StopCount;
            const char* next = strchr(s, ';');
            if (next == nullptr) break;
            s = next + 1;
        }
    }
    if (const char* g = getenv("NODEGLASS_GO_FD")) GoFd = atoi(g);
}

const char* NameOf(int fd)
{
    static char other[16];
    if (fd == 0) return "stdin";
    if (fd == 1) return "stdout";
    if (fd == 2) return "stderr";
    if (fd > 2 && fd < MaxFds && FdNames[fd][0] != 0) return FdNames[fd];
    snprintf(other, sizeof other, "fd%d", fd);
    return other;
}

void Trace(const char* line)
{
    if (TraceFd < 0) return;
    size_t len = strlen(line);
    while (len > 0) {
        ssize_t n = write(TraceFd, line, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        line += n;
        len -= size_t(n);
    }
}

// Before a call: its number; the stop, when it is the one to stop at;
// whether it is to fail.
struct Call {
    long Number;
    int Kind;
    const char* Object;
    int Fd;
    bool Fails;
};

Call Begin(int kind, const char* object, int fd)
{
    Configure();
    Call c = {Count++, kind, object, fd, false};
    for (int i = 0; i < StopCount; ++i) {
        Stop& stop = Stops[i];
        if (kind != stop.Kind || strcmp(object, stop.Object) != 0 || ++stop.Seen != stop.Nth) continue;
        char line[128];
        snprintf(line, sizeof line, "%ld stop %d\n", c.Number, i);
        Trace(line);
        char go;
        while (read(GoFd, &go, 1) < 0 && errno == EINTR) {
        }
    }
    if (c.Number == FaultAt) {
        c.Fails = true;
        FaultKind = kind;
    } else if (Persist && FaultKind == kind && PersistLeft != 0) {
        c.Fails = true;
        if (PersistLeft > 0) --PersistLeft;
    }
    return c;
}

long End(const Call& c, long result, const char* extra = "")
{
    int err = result < 0 ? errno : 0;
    char line[256];
    snprintf(line, sizeof line, "%ld %s %s %d %ld %d%s%s\n", c.Number, KindNames[c.Kind], c.Object, c.Fd, result,
             err, extra[0] != 0 ? " " : "", extra);
    Trace(line);
    errno = err;
    return result;
}

long Fail(const Call& c, const char* extra = "")
{
    errno = FaultErrno;
    return End(c, -1, extra);
}

// True when the persistent EAGAIN stands for a line that stays unready for
// what this poll waits on.
bool Stuck(const pollfd* fds, nfds_t count)
{
    if (!Persist || FaultErrno != EAGAIN || FaultKind < 0) return false;
    for (nfds_t i = 0; i < count; ++i) {
        if (FaultKind == KRead && (fds[i].events & POLLIN) != 0) return true;
        if (FaultKind == KWrite && (fds[i].events & POLLOUT) != 0) return true;
    }
    return false;
}

}  // namespace

ssize_t HostRead(int fd, void* buffer, size_t n)
{
    Call c = Begin(KRead, NameOf(fd), fd);
    if (c.Fails) return Fail(c);
    return End(c, read(fd, buffer, n));
}

ssize_t HostWrite(int fd, const void* buffer, size_t n)
{
    Call c = Begin(KWrite, NameOf(fd), fd);
    if (c.Fails) return Fail(c);
    return End(c, write(fd, buffer, n));
}

int HostPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    bool sleep = timeout != nullptr;  // a sleep, watching the line only for a hang-up
    for (nfds_t i = 0; i < count; ++i)
        if ((fds[i].events & (POLLIN | POLLOUT)) != 0) sleep = false;
    Call c = Begin(KPoll, sleep || count == 0 ? "sleep" : NameOf(fds[0].fd), sleep || count == 0 ? -1 : fds[0].fd);
    if (c.Fails) return int(Fail(c));
    if (sleep) {
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
        return int(End(c, 0));  // the time has passed
    }
    if (Stuck(fds, count)) {
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
        if (timeout != nullptr) return int(End(c, 0));
        char line[64];
        snprintf(line, sizeof line, "%ld stuck\n", c.Number);
        Trace(line);
        return int(End(c, ppoll(nullptr, 0, nullptr, mask)));
    }
    return int(End(c, ppoll(fds, count, timeout, mask)));
}

int HostOpen(const char* path, int flags, mode_t mode)
{
    const char* base = strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    Call c = Begin(KOpen, base, -1);
    if (c.Fails) return int(Fail(c));
    int fd = open(path, flags, mode);
    if (fd > 2 && fd < MaxFds) snprintf(FdNames[fd], sizeof FdNames[fd], "%s", base);
    return int(End(c, fd));
}

int HostClose(int fd)
{
    char name[64];
    snprintf(name, sizeof name, "%s", NameOf(fd));
    Call c = Begin(KClose, name, fd);
    int result = close(fd);
    if (fd > 2 && fd < MaxFds) FdNames[fd][0] = 0;
    if (c.Fails) return int(Fail(c));
    return int(End(c, result));
}

off_t HostLseek(int fd, off_t offset, int whence)
{
    Call c = Begin(KLseek, NameOf(fd), fd);
    if (c.Fails) return off_t(Fail(c));
    return off_t(End(c, lseek(fd, offset, whence)));
}

int HostFstat(int fd, struct stat* st)
{
    Call c = Begin(KFstat, NameOf(fd), fd);
    if (c.Fails) return int(Fail(c));
    return int(End(c, fstat(fd, st)));
}

int HostFcntlInt(int fd, int cmd, int arg)
{
    Call c = Begin(KFcntl, NameOf(fd), fd);
    if (c.Fails) return int(Fail(c));
    return int(End(c, fcntl(fd, cmd, arg)));
}

int HostFcntlLock(int fd, int cmd, struct flock* lock)
{
    Call c = Begin(KFcntlLock, NameOf(fd), fd);
    char extra[64];
    snprintf(extra, sizeof extra, "%s:%c:%lld:%lld", cmd == F_OFD_SETLK ? "SETLK" : "GETLK",
             lock->l_type == F_WRLCK ? 'W' : lock->l_type == F_RDLCK ? 'R' : 'U', (long long)lock->l_start,
             (long long)lock->l_len);
    if (c.Fails) return int(Fail(c, extra));
    return int(End(c, fcntl(fd, cmd, lock), extra));
}

int HostTcgetattr(int fd, termios* t)
{
    Call c = Begin(KTcget, NameOf(fd), fd);
    if (c.Fails) return int(Fail(c));
    return int(End(c, tcgetattr(fd, t)));
}

int HostTcsetattr(int fd, int action, const termios* t)
{
    Call c = Begin(KTcset, NameOf(fd), fd);
    if (c.Fails) return int(Fail(c));
    return int(End(c, tcsetattr(fd, action, t)));
}

// A look at the next byte of a socket line, or its taking: a read of the line.
ssize_t HostRecv(int fd, void* buffer, size_t n, int flags)
{
    Call c = Begin(KRead, NameOf(fd), fd);
    if (c.Fails) return Fail(c);
    return End(c, recv(fd, buffer, n, flags));
}

// Only asked once, to tell a socket line from others; not faulted.
int HostGetsockname(int fd, sockaddr* address, socklen_t* length) { return getsockname(fd, address, length); }

// Set once on a TCP line (keepalive); not faulted.
int HostSetsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    return setsockopt(fd, level, name, value, length);
}
