// The host's own system calls, each reached through one function here.
//
// The POSIX layer calls these instead of the C library directly, so that a
// test build can link a set that fails any chosen call (once, or from then
// on) in place of HostCalls.cpp, which passes every call straight through.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <errno.h>

ssize_t HostRead(int fd, void* buffer, size_t n);
ssize_t HostWrite(int fd, const void* buffer, size_t n);
// ppoll: `timeout` null waits without end; `mask` is the signal mask while waiting.
int HostPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
int HostOpen(const char* path, int flags, mode_t mode);
int HostClose(int fd);
off_t HostLseek(int fd, off_t offset, int whence);
int HostFstat(int fd, struct stat* st);
// fcntl with an int argument (F_GETFD, F_GETFL, F_SETFL).
int HostFcntlInt(int fd, int cmd, int arg);
// fcntl with a lock record (F_OFD_SETLK, F_OFD_GETLK).
int HostFcntlLock(int fd, int cmd, struct flock* lock);
int HostTcgetattr(int fd, termios* t);
int HostTcsetattr(int fd, int action, const termios* t);
// recv, for a look at the next byte of a socket (MSG_PEEK) and its taking.
ssize_t HostRecv(int fd, void* buffer, size_t n, int flags);
int HostGetsockname(int fd, sockaddr* address, socklen_t* length);
int HostSetsockopt(int fd, int level, int name, const void* value, socklen_t length);

// Makes `call` again for as long as it fails with EINTR. The ending signals
// are caught without SA_RESTART, so that a wait ends when one comes; every
// other call comes back to where it was and is made again.
template <class Call>
auto Uninterrupted(Call call) -> decltype(call())
{
    decltype(call()) result;
    do result = call();
    while (result < 0 && errno == EINTR);
    return result;
}
