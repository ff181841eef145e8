// The host's system calls, passed straight through.
#include "platform/posix/HostCalls.h"
#include <unistd.h>

// Each function hands its arguments to one C library call and gives back the result with errno as
// that call left it, so a short transfer or an EINTR reaches the caller, where Transfer's loop or
// Uninterrupted deals with it.
ssize_t HostRead(int fd, void* buffer, size_t n) { return read(fd, buffer, n); }
ssize_t HostWrite(int fd, const void* buffer, size_t n) { return write(fd, buffer, n); }
// ppoll puts `mask` in place and begins the wait as one step, so a signal that `mask` lets through
// cannot arrive between the two and leave the wait asleep.
int HostPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    return ppoll(fds, count, timeout, mask);
}
int HostOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int HostClose(int fd) { return close(fd); }
off_t HostLseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int HostFstat(int fd, struct stat* st) { return fstat(fd, st); }
int HostFcntlInt(int fd, int cmd, int arg) { return fcntl(fd, cmd, arg); }
int HostFcntlLock(int fd, int cmd, struct flock* lock) { return fcntl(fd, cmd, lock); }
int HostTcgetattr(int fd, termios* t) { return tcgetattr(fd, t); }
int HostTcsetattr(int fd, int action, const termios* t) { return tcsetattr(fd, action, t); }
ssize_t HostRecv(int fd, void* buffer, size_t n, int flags) { return recv(fd, buffer, n, flags); }
int HostGetsockname(int fd, sockaddr* address, socklen_t* length) { return getsockname(fd, address, length); }
int HostSetsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    return setsockopt(fd, level, name, value, length);
}
