// The sysop's log line of a crash, made ready beforehand.
#include "platform/posix/CrashLog.h"
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>
#include "platform/posix/HostCalls.h"
#include "platform/posix/SysopLog.h"

namespace {

const size_t MaxSignals = 8;

struct Prepared {
    int Sig;
    char Text[96];  // "crashed by signal 11 (Segmentation fault), no exit code"
};

Prepared Signals[MaxSignals];
size_t SignalCount = 0;
// The sysop log's destination, opened at start-up and open for the whole
// run: the crash line goes where the run's line would have gone.
SysopLogSink Sink = SysopLogSink::None;
int SinkFd = -1;
int StandardErrorFd = -1;  // the next destination down, or -1
char Ident[48];            // "nodeglass[812]: "
char Tail[2560];           // '; directory "/srv/sl/SL"' and what went wrong at start
size_t TailLen = 0;
char NotWritten[640];      // '; NODEGLASS_LOG "/var/log/ng.log" not written: ' or the system log's
long UtcOffset = 0;        // seconds east of UTC, as at start

// The reasons a destination may give, put into words at start.
const int Reasons[] = {EAGAIN, ECONNREFUSED, ECONNRESET, ENOTCONN, EPIPE, ENOBUFS, EMSGSIZE, ENOSPC, EFBIG, EDQUOT, EIO, EBADF};
char ReasonTexts[sizeof Reasons / sizeof Reasons[0]][64];
char TimedOut[64];         // "it did not take the line within 100 ms"

// A piece of text put together without the C library's formatting.
struct Line {
    char Chars[4 * PATH_MAX + 256];
    size_t Len;
};

void Put(Line& l, const char* text)
{
    for (; *text != 0 && l.Len < sizeof l.Chars - 1; ++text) l.Chars[l.Len++] = *text;
}

void PutNumber(Line& l, long value, int width, char pad = '0')
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    while (n < width && n < int(sizeof digits)) digits[n++] = pad;
    while (n > 0 && l.Len < sizeof l.Chars - 1) l.Chars[l.Len++] = digits[--n];
}

struct Civil {
    long Year;
    int Month, Day, Hour, Minute, Second;
};

// The local date and time of `t` (seconds since the epoch), by the offset.
Civil LocalCivil(time_t t)
{
    long long local = (long long)t + UtcOffset;
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long secs = long(local - days * 86400);
    // Days since 1970-01-01 to a proleptic Gregorian date.
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = long(days - era * 146097);
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    Civil c;
    c.Day = int(doy - (153 * mp + 2) / 5 + 1);
    c.Month = int(mp < 10 ? mp + 3 : mp - 9);
    c.Year = long(yoe + era * 400) + (c.Month <= 2 ? 1 : 0);
    c.Hour = int(secs / 3600);
    c.Minute = int(secs / 60 % 60);
    c.Second = int(secs % 60);
    return c;
}

void PutClock(Line& l, const Civil& c)
{
    PutNumber(l, c.Hour, 2);
    Put(l, ":");
    PutNumber(l, c.Minute, 2);
    Put(l, ":");
    PutNumber(l, c.Second, 2);
}

// The file's form of the time: 2026-12-24T09:30:00+0100.
void PutFileStamp(Line& l, const Civil& c)
{
    PutNumber(l, c.Year, 4);
    Put(l, "-");
    PutNumber(l, c.Month, 2);
    Put(l, "-");
    PutNumber(l, c.Day, 2);
    Put(l, "T");
    PutClock(l, c);
    long offset = UtcOffset < 0 ? -UtcOffset : UtcOffset;
    Put(l, UtcOffset < 0 ? "-" : "+");
    PutNumber(l, offset / 3600, 2);
    PutNumber(l, offset / 60 % 60, 2);
}

// The system log's form: <priority>Dec 24 09:30:00 (the day padded with a space).
void PutSyslogStamp(Line& l, const Civil& c)
{
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Put(l, "<");
    PutNumber(l, LOG_USER | LOG_ERR, 1);
    Put(l, ">");
    Put(l, Months[c.Month - 1]);
    Put(l, " ");
    PutNumber(l, c.Day, 2, ' ');
    Put(l, " ");
    PutClock(l, c);
    Put(l, " ");
}

// The line for a destination of `kind` that takes `most` bytes whole, the
// reason the one before missed it (`why` after the tail, null for none), in `l`.
void Compose(Line& l, SysopLogSink kind, size_t most, const Prepared& p, const Civil& c, const char* missed,
             const char* why)
{
    l.Len = 0;
    bool toFile = kind == SysopLogSink::File || kind == SysopLogSink::StandardError;
    if (toFile) {
        PutFileStamp(l, c);
        Put(l, " ");
    } else {
        PutSyslogStamp(l, c);
    }
    Put(l, Ident);
    Put(l, p.Text);
    Put(l, Tail);
    if (why != nullptr) {
        Put(l, missed);
        Put(l, why);
    }
    // No longer than the destination takes whole in one call: cut between
    // two parts, with the mark, when it would be.
    const size_t markRoom = 48;
    if (l.Len + 1 > most && most > markRoom + 64) {
        size_t cut = LogCutPoint(l.Chars, l.Len, most - 1 - markRoom);
        size_t left = l.Len - cut;
        l.Len = cut;
        Put(l, "; [line cut: ");
        PutNumber(l, long(left), 1);
        Put(l, " bytes left out]");
    }
    // A file takes the line ended by a new line (Put leaves room for it), a
    // stream socket ended by a NUL; a datagram is the line.
    if (toFile)
        l.Chars[l.Len++] = '\n';
    else if (kind == SysopLogSink::SyslogStream)
        l.Chars[l.Len++] = 0;
}

// The words for `err`, as put together at start.
const char* Reason(int err)
{
    if (err == ETIMEDOUT) return TimedOut;
    for (size_t i = 0; i < sizeof Reasons / sizeof Reasons[0]; ++i)
        if (Reasons[i] == err) return ReasonTexts[i];
    return "an error";
}

}  // namespace

void PrepareCrashLog(const int* signals, size_t count)
{
    SignalCount = 0;
    for (size_t i = 0; i < count && SignalCount < MaxSignals; ++i, ++SignalCount) {
        Prepared& p = Signals[SignalCount];
        p.Sig = signals[i];
        snprintf(p.Text, sizeof p.Text, "crashed by signal %d (%s), no exit code", p.Sig, strsignal(p.Sig));
    }
    Sink = SysopLogKind();
    SinkFd = SysopLogDescriptor();
    StandardErrorFd = Sink == SysopLogSink::StandardError ? -1 : StandardErrorDescriptor();
    snprintf(Ident, sizeof Ident, "nodeglass[%ld]: ", long(getpid()));
    // The end of the run's own line, as it stands at start.
    TailLen = SysopLogTail(Tail, sizeof Tail);
    NotWritten[0] = 0;
    if (Sink == SysopLogSink::File) {
        const char* path = getenv("NODEGLASS_LOG");
        size_t at = size_t(snprintf(NotWritten, sizeof NotWritten, "; NODEGLASS_LOG "));
        at = QuoteEndForLog(NotWritten, sizeof NotWritten, at, path, strlen(path), 512);
        snprintf(NotWritten + at, sizeof NotWritten - at, " not written: ");
    } else if (Sink == SysopLogSink::Syslog || Sink == SysopLogSink::SyslogStream) {
        snprintf(NotWritten, sizeof NotWritten, "; system log \"%s\" not written: ", _PATH_LOG);
    }
    for (size_t i = 0; i < sizeof Reasons / sizeof Reasons[0]; ++i)
        snprintf(ReasonTexts[i], sizeof ReasonTexts[i], "%s", strerror(Reasons[i]));
    snprintf(TimedOut, sizeof TimedOut, "it did not take the line within %d ms", LogBoundMs);
    time_t now = time(nullptr);
    tm local;
    UtcOffset = localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

void WriteCrashLog(int sig)
{
    if (Sink == SysopLogSink::None || SinkFd < 0) return;
    const Prepared* p = nullptr;
    for (size_t i = 0; i < SignalCount; ++i)
        if (Signals[i].Sig == sig) p = &Signals[i];
    if (p == nullptr) return;
    // Both destinations share the bound, as the run's own line does.
    const timespec deadline = LogDeadline();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const Civil c = LocalCivil(now.tv_sec);
    Line l;
    Compose(l, Sink, LogTakesWhole(SinkFd), *p, c, nullptr, nullptr);
    int err = PutLine(SinkFd, l.Chars, l.Len, deadline, Sink == SysopLogSink::File);
    if (err == 0 || StandardErrorFd < 0) return;
    // Missed: standard error, saying why.
    Compose(l, SysopLogSink::StandardError, LogTakesWhole(StandardErrorFd), *p, c, NotWritten, Reason(err));
    PutLine(StandardErrorFd, l.Chars, l.Len, deadline, false);
}
