// The caller's line: its kind, telnet on it, keys read whole, and when it
// is gone.
#include "platform/posix/Line.h"
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include "platform/posix/HostCalls.h"
#include "platform/posix/KeySequence.h"
#include "platform/posix/Telnet.h"

namespace {

enum class Kind { Terminal, TcpSocket, OtherSocket, Pipe, Other };

Kind InKind = Kind::Other;
Kind OutKind = Kind::Other;
bool TelnetOn = false;
Telnet Session;

Kind KindOf(int fd)
{
    termios modes;
    if (HostTcgetattr(fd, &modes) == 0) return Kind::Terminal;
    struct stat st;
    if (HostFstat(fd, &st) != 0) return Kind::Other;
    if (S_ISFIFO(st.st_mode)) return Kind::Pipe;
    if (!S_ISSOCK(st.st_mode)) return Kind::Other;
    sockaddr_storage address;
    socklen_t length = sizeof address;
    if (HostGetsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        (address.ss_family == AF_INET || address.ss_family == AF_INET6))
        return Kind::TcpSocket;
    return Kind::OtherSocket;
}

bool IsSocket(Kind k) { return k == Kind::TcpSocket || k == Kind::OtherSocket; }

// A TCP line whose peer has vanished without a close (a dropped gateway, a
// NAT that forgot the connection) is found out: keepalive probes while it
// is idle, and a limit on how long sent data may stay unacknowledged. The
// socket then fails with ETIMEDOUT, which is a lost line.
void WatchPeer(int fd)
{
    const int on = 1, idle = TcpKeepIdleSeconds, interval = TcpKeepIntervalSeconds, count = TcpKeepCount;
    const unsigned userTimeout = TcpUserTimeoutMs;
    HostSetsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    HostSetsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    HostSetsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    HostSetsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    HostSetsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// A moment on the monotonic clock, in nanoseconds.
int64_t NowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits until `deadline` (NowNs) at most for the next byte of the input. On
// a socket the byte is only looked at (TakeNext takes it); elsewhere it is
// read. False when none came in time (or the input ended or failed: the key
// is complete without it, and the next read tells).
bool LookAtNext(uint8_t& byte, int64_t deadline)
{
    int64_t left = deadline - NowNs();
    if (left <= 0) return false;
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    timespec wait = {time_t(left / 1000000000), long(left % 1000000000)};
    if (HostPoll(&p, 1, &wait, nullptr) <= 0 || (p.revents & POLLIN) == 0) return false;
    ssize_t n = IsSocket(InKind) ? HostRecv(STDIN_FILENO, &byte, 1, MSG_PEEK) : HostRead(STDIN_FILENO, &byte, 1);
    return n == 1;
}

void TakeNext()
{
    if (!IsSocket(InKind)) return;
    uint8_t byte;
    ssize_t n = HostRecv(STDIN_FILENO, &byte, 1, 0);
    (void)n;
}

// One byte through telnet, when it is spoken: true with `data` when it is a
// data byte. Answers go out at once.
bool Decode(uint8_t byte, uint8_t& data)
{
    if (!TelnetOn) {
        data = byte;
        return true;
    }
    uint8_t reply[TelnetReplyMax];
    size_t replyLen = 0;
    bool isData = TelnetTake(Session, byte, data, reply, replyLen);
    if (replyLen > 0) SendLineBytes(reply, replyLen);
    return isData;
}

// The next data byte that follows by `deadline`, looked at but not taken
// (on a socket; elsewhere it is read). Telnet commands on the way are taken.
bool NextData(uint8_t& data, int64_t deadline)
{
    uint8_t byte;
    while (LookAtNext(byte, deadline)) {
        if (!TelnetOn || (TelnetBetweenCommands(Session) && byte != TelnetIac)) {
            data = byte;
            return true;
        }
        TakeNext();
        if (Decode(byte, data)) return false;  // IAC IAC: 255 belongs to no key
    }
    return false;
}

// Reads the rest of the key whose ESC was read: up to KeySequenceMax bytes
// in all, those that come by `deadline` (KeySequenceWaitMs after the ESC).
void ReadSequence(int64_t deadline)
{
    KeySequence s;
    KeySequenceStart(s);
    size_t length = 1;
    uint8_t data;
    while (length < KeySequenceMax && NextData(data, deadline)) {
        KeyStep step = KeySequenceStep(s, data);
        if (step == KeyStep::NotPart) return;  // left queued on a socket
        TakeNext();
        ++length;
        uint8_t ignored;
        (void)Decode(data, ignored);
        if (step == KeyStep::Last) return;
    }
}

bool LostConnection(int err)
{
    switch (err) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case ENETRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return true;
    default:
        return false;
    }
}

}  // namespace

void LineStart()
{
    InKind = KindOf(STDIN_FILENO);
    OutKind = KindOf(STDOUT_FILENO);
    if (InKind == Kind::TcpSocket) WatchPeer(STDIN_FILENO);
    if (OutKind == Kind::TcpSocket) WatchPeer(STDOUT_FILENO);
    const char* setting = getenv("NODEGLASS_TELNET");
    if (setting != nullptr && strcmp(setting, "on") == 0)
        TelnetOn = true;
    else if (setting != nullptr && strcmp(setting, "off") == 0)
        TelnetOn = false;
    else
        TelnetOn = InKind == Kind::TcpSocket;
    if (TelnetOn) {
        uint8_t offers[TelnetOfferLength];
        TelnetStart(Session, offers);
        SendLineBytes(offers, sizeof offers);
    }
}

bool LineTelnet() { return TelnetOn; }

LineRead LineReadKey(uint8_t& key)
{
    uint8_t byte;
    ssize_t n = HostRead(STDIN_FILENO, &byte, 1);
    // What follows the first byte counts as part of its key until then.
    const int64_t deadline = NowNs() + int64_t(KeySequenceWaitMs) * 1000000;
    if (n == 0) return LineRead::Ended;
    if (n < 0) return errno == EINTR || errno == EAGAIN ? LineRead::NoKey : LineRead::Failed;
    uint8_t data;
    if (!Decode(byte, data)) return LineRead::NoKey;
    key = data;
    if (data == 27) {
        ReadSequence(deadline);
    } else if (data == 13 && TelnetOn && IsSocket(InKind)) {
        // A client's CR NUL or CR LF comes in one piece.
        uint8_t next;
        if (NextData(next, deadline) && (next == 0 || next == 10)) {
            TakeNext();
            (void)Decode(next, next);
        }
    }
    return LineRead::Key;
}

bool LineGoneAtEnd() { return InKind == Kind::Terminal || IsSocket(InKind); }

bool LineGoneOnReadError(int err)
{
    return LostConnection(err) || (InKind == Kind::Terminal && (err == EIO || err == ENXIO));
}

bool LineGoneOnWriteError(int err)
{
    return LostConnection(err) || (OutKind == Kind::Terminal && (err == EIO || err == ENXIO));
}

size_t LineWatch(pollfd* fds)
{
    size_t n = 0;
    if (InKind == Kind::Terminal || IsSocket(InKind))
        fds[n++] = {STDIN_FILENO, short(IsSocket(InKind) ? POLLRDHUP : 0), 0};
    if (OutKind == Kind::Terminal || IsSocket(OutKind) || OutKind == Kind::Pipe)
        fds[n++] = {STDOUT_FILENO, 0, 0};
    return n;
}

bool LineWatchSaysGone(const pollfd* fds, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if ((fds[i].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) return true;
    return false;
}
