// The sysop's log line.
#include "platform/posix/SysopLog.h"
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>
#include "bbsdata/Config.h"
#include "bbsdata/Records.h"
#include "platform/Platform.h"
#include "platform/posix/HostCalls.h"
#include "platform/posix/Line.h"
#include "platform/posix/PathMap.h"

namespace {

// Eighty characters and the terminating zero; NoteConsoleChar drops what a longer console line has
// beyond that.
const size_t LineRoom = 81;
const size_t PathRoom = 256;
// The first twelve tries are kept in full. Later ones are only counted in AttemptsDropped, so
// early searches, which ConfigFound depends on, are not pushed out.
const size_t MaxAttempts = 12;

// One open, create or search, as it was tried.
struct Attempt {
    char Op[8];
    char DosPath[PathRoom];
    // False when the DOS path mapped to nothing; HostPath is then not filled in and must not be
    // read.
    bool Mapped;
    char HostPath[PATH_MAX];
    int Err;
    // 0 means that the try succeeded; AddAttempt and AddTries decide by this field, not by Err.
    uint16_t Code;
    // The pointer is kept, not the text, so it must stay valid until WriteSysopLog has run. Null
    // leaves the reason to Err, or to Code when Err is 0.
    const char* Reason;
    // Negative when no size is known; a successful try then reads "opened" instead of "found" with
    // its bytes.
    int64_t Size;
    char DetailPath[PATH_MAX];   // the directory on the way that is missing or refused
    char DetailWords[64];        // what is wrong with it, or with the file itself
    bool ZaredBefore;            // ZARED had been read when it was tried
};

Attempt Attempts[MaxAttempts];
size_t AttemptCount = 0;
size_t AttemptsDropped = 0;

// Unlike the list of tries, this holds one entry that each new fault overwrites. The host path is
// not stored: AddFault maps DosPath again when the line is written.
struct FileFault {
    bool Present;
    char Op[16];
    char DosPath[PathRoom];
    int Err;
    uint16_t Code;
    const char* Reason;
};
FileFault LastFault = {};

bool ZaredRead = false;
char Zared[ZaredLimit + 1] = "";  // as the door takes it: its first characters
size_t ZaredLength = 0;           // its whole length
// ReadConfigRecord has meaning only while this is true.
bool ConfigRead = false;
ConfigRecord ReadConfigRecord;
int Utf8Sent = -1;  // -1: not known yet

// Tells the two runs that end with exit code 0 apart: with a key wait it was a normal end, without
// one the BBS files were not opened.
bool KeyWaited = false;
// The console line being collected. It gets its terminating zero only when the line ends, so until
// then WritingLen alone says how much of it counts.
char Writing[LineRoom];
size_t WritingLen = 0;
char LastLine[LineRoom] = "";
bool LastCr = false;

// Null while the caller's line is there. Describe tests this pointer before all other causes, so a
// hang-up outranks a runtime error noted in the same run.
const char* GoneWhat = nullptr;
int GoneErr = 0;
int EndSignal = 0;
bool BrokenByKey = false;
uint16_t ErrorCode = 0;
char ErrorWhere[40] = "";
int ErrorErr = 0;

// The destination, opened by OpenSysopLog.
SysopLogSink Sink = SysopLogSink::None;
int SinkFd = -1;
bool Opened = false;
int LogFileErr = 0;  // NODEGLASS_LOG was set and could not be opened: why

// The line's body, put together piece by piece: a piece that does not fit
// is left out whole, and every later one with it, so that no piece is ever
// half there; what was left out is counted for the mark.
struct Text {
    char Chars[16384];
    size_t Len;
    size_t Lost;
};

void Add(Text& t, const char* format, ...)
{
    char* at = t.Lost == 0 ? t.Chars + t.Len : nullptr;
    size_t room = t.Lost == 0 ? sizeof t.Chars - t.Len : 0;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(at, room, format, args);
    va_end(args);
    if (n < 0) return;
    if (size_t(n) < room) {
        t.Len += size_t(n);
    } else {
        t.Lost += size_t(n);
        t.Chars[t.Len] = 0;
    }
}

void AddQuoted(Text& t, const char* text, size_t len)
{
    size_t size = QuotedSize(text, len);
    if (t.Lost == 0 && t.Len + size < sizeof t.Chars)
        t.Len = QuoteForLog(t.Chars, sizeof t.Chars, t.Len, text, len);
    else
        t.Lost += size;
}
void AddQuoted(Text& t, const char* text) { AddQuoted(t, text, strlen(text)); }

// Copies as much as fits and always ends with a zero. `room` must be at least 1, since room - 1 is
// the limit for the copied bytes.
void Copy(char* to, size_t room, const char* from)
{
    size_t n = strlen(from);
    if (n >= room) n = room - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The file name at the end of a DOS path.
const char* BaseName(const char* dos)
{
    // The colon counts as a separator too, so C:CONFIG.SL2 gives CONFIG.SL2. A path without
    // separators is returned whole, and one that ends in a separator gives an empty name.
    const char* name = dos;
    for (const char* p = dos; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

bool SameName(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    // True only if both names ended together: CONFIG.SL is not the same name as CONFIG.SL2.
    return *a == *b;
}

// `host` made absolute from the working directory.
void Absolute(const char* host, char* out, size_t room)
{
    char cwd[PATH_MAX];
    if (host[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) {
        // The root directory is written as nothing before the slash, so that the result is /name
        // and not //name.
        int n = snprintf(out, room, "%s/", strcmp(cwd, "/") == 0 ? "" : cwd);
        // A working directory that does not fit leaves `at` at 0, and the relative path is then
        // written over the cut prefix. When getcwd fails, the path also stays relative.
        size_t at = n > 0 && size_t(n) < room ? size_t(n) : 0;
        Copy(out + at, room - at, host);
    } else {
        Copy(out, room, host);
    }
}

// Which directory of the host path is missing, not a directory or not to
// be searched by this user: the cause behind ENOENT, ENOTDIR and EACCES.
void FindDetail(Attempt& a)
{
    a.DetailPath[0] = 0;
    a.DetailWords[0] = 0;
    // Only these three errors can come from a directory on the way; for others both detail fields
    // stay empty and the errno's text has to do.
    if (!a.Mapped || (a.Err != ENOENT && a.Err != ENOTDIR && a.Err != EACCES)) return;
    const char* path = a.HostPath;
    size_t len = strlen(path);
    // Tests each directory from the left and stops at the first bad one. For /srv/sl/SL/USER.SL2
    // these are /srv, /srv/sl and /srv/sl/SL. Starting at 1 skips the root's own slash, and the
    // last name is not tested because no slash follows it.
    for (size_t end = 1; end < len; ++end) {
        if (path[end] != '/') continue;
        char prefix[PATH_MAX];
        memcpy(prefix, path, end);
        prefix[end] = 0;
        struct stat st;
        if (stat(prefix, &st) != 0)
            snprintf(a.DetailWords, sizeof a.DetailWords, "%s", errno == ENOENT ? "does not exist" : strerror(errno));
        else if (!S_ISDIR(st.st_mode))
            snprintf(a.DetailWords, sizeof a.DetailWords, "is not a directory");
        else if (access(prefix, X_OK) != 0)
            snprintf(a.DetailWords, sizeof a.DetailWords, "may not be searched by this user (uid %ld)",
                     long(geteuid()));
        else
            continue;
        Copy(a.DetailPath, sizeof a.DetailPath, prefix);
        return;
    }
    // Every directory on the way may be searched: the file itself refuses.
    if (a.Err == EACCES)
        snprintf(a.DetailWords, sizeof a.DetailWords, "this user (uid %ld) may not read and write it",
                 long(geteuid()));
}

// The host's reason for a DOS code that has no errno behind it.
const char* DoorReason(uint16_t code)
{
    // Reached only when the caller gave no reason of its own and the errno is 0.
    switch (code) {
    case IoShortRead:
        return "the file ends before the data asked for (short read)";
    case IoShortWrite:
        return "fewer bytes written than asked (short write)";
    case DosLockViolation:
        return "the region is locked by another handle";
    case DosAccessDenied:
        return "access denied";
    case DosFileNotFound:
        return "no such file";
    case DosPathNotFound:
        return "no such directory";
    case 18:
        return "found, but a directory, hidden or system entry";
    default:
        return "refused";
    }
}

// Why a DOS path maps to no host path.
void AddNoHostPath(Text& t, const char* dos)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter, so C and c both pass. The
    // order of the tests matters: dos[1] is read only after dos[0] proved to be a letter, which
    // keeps an empty path from being read past its zero.
    if (((dos[0] | 0x20) >= 'a' && (dos[0] | 0x20) <= 'z') && dos[1] == ':' && DriveDirectory(dos[0]) == nullptr)
        Add(t, "none (no drive mapping for %c:, NODEGLASS_DRIVE_%c is not set)", Upper(dos[0]), Upper(dos[0]));
    else
        Add(t, "none (too long)");
}

void AddAttempt(Text& t, const Attempt& a)
{
    Add(t, "%s ", a.Op);
    AddQuoted(t, a.DosPath);
    Add(t, ", host path ");
    if (a.Mapped)
        AddQuoted(t, a.HostPath);
    else
        AddNoHostPath(t, a.DosPath);
    if (a.Code == 0) {
        if (a.Size >= 0)
            Add(t, ": found, %lld bytes", (long long)a.Size);
        else
            Add(t, ": opened");
        return;
    }
    // The most specific reason wins: the door's own words, then the errno's text, then the text
    // for the DOS code. AddFault uses the same order.
    const char* reason = a.Reason != nullptr ? a.Reason : a.Err != 0 ? strerror(a.Err) : DoorReason(a.Code);
    Add(t, ": %s", reason);
    // With a directory to blame, its path comes before the words; words without a path are about
    // the file itself.
    if (a.DetailPath[0] != 0) {
        Add(t, ", ");
        AddQuoted(t, a.DetailPath);
        Add(t, " %s", a.DetailWords);
    } else if (a.DetailWords[0] != 0) {
        Add(t, ", %s", a.DetailWords);
    }
    Add(t, " (DOS code %u)", unsigned(a.Code));
}

// Lists the kept tries, or only the failed ones when the run itself did not fail.
void AddTries(Text& t, bool failedOnly)
{
    size_t shown = 0;
    for (size_t i = 0; i < AttemptCount; ++i) {
        const Attempt& a = Attempts[i];
        if (failedOnly && a.Code == 0) continue;
        Add(t, shown == 0 ? (failedOnly ? "; failed tries: " : "; tries: ") : "; ");
        // The number is the place in the list of all tries, so skipped successes leave gaps: if
        // the first and third failed, the line shows 1 and 3.
        Add(t, "%zu. ", i + 1);
        AddAttempt(t, a);
        ++shown;
    }
    if (AttemptsDropped != 0) Add(t, "; %zu later tries not kept", AttemptsDropped);
}

void AddFault(Text& t)
{
    if (!LastFault.Present) return;
    const char* dos = LastFault.DosPath;
    Add(t, "; %s ", LastFault.Op);
    AddQuoted(t, dos);
    Add(t, ", host path ");
    char host[PATH_MAX];
    // The mapping is done anew at the end of the run, so it shows where the DOS path leads now.
    if (MapDosPath(dos, host, sizeof host)) {
        char full[PATH_MAX];
        Absolute(host, full, sizeof full);
        AddQuoted(t, full);
    } else {
        AddNoHostPath(t, dos);
    }
    const char* reason = LastFault.Reason != nullptr ? LastFault.Reason
                         : LastFault.Err != 0       ? strerror(LastFault.Err)
                                                    : DoorReason(LastFault.Code);
    Add(t, ": %s (DOS code %u)", reason, unsigned(LastFault.Code));
}

// The last search that found CONFIG.SL2, or null.
const Attempt* ConfigFound()
{
    // A later search that failed does not undo an earlier success. The result points into
    // Attempts, which is never reordered or cleared.
    const Attempt* found = nullptr;
    for (size_t i = 0; i < AttemptCount; ++i)
        if (strcmp(Attempts[i].Op, "search") == 0 && SameName(BaseName(Attempts[i].DosPath), "CONFIG.SL2"))
            found = Attempts[i].Code == 0 ? &Attempts[i] : found;
    return found;
}

// Which check refused CONFIG.SL2, with the value found and the one wanted.
void AddConfigCheck(Text& t)
{
    const Attempt* found = ConfigFound();
    // A record counts as read only when NoteFileRead got exactly ConfigRecordSize bytes, so the
    // size can be called "as wanted" here. Without a record, the size that the search reported is
    // compared instead. If neither check explains the exit, nothing is added.
    if (ConfigRead && ReadConfigRecord.Version < LowestConfigVersion) {
        Add(t, ": the version check failed (Version %d found, at least %d wanted; size %u bytes, as wanted)",
            int(ReadConfigRecord.Version), int(LowestConfigVersion), unsigned(ConfigRecordSize));
    } else if (!ConfigRead && found != nullptr && found->Size != ConfigRecordSize) {
        Add(t, ": the size check failed (%lld bytes found, %u wanted)", (long long)found->Size,
            unsigned(ConfigRecordSize));
    }
}

// ZARED as the door took it, with its whole length when it was longer.
void AddZared(Text& t)
{
    Add(t, "ZARED ");
    AddQuoted(t, Zared);
    size_t used = strlen(Zared);
    if (ZaredLength > used) Add(t, " (its first %zu of %zu bytes, as the door takes it)", used, ZaredLength);
}

void AddContext(Text& t)
{
    if (ConfigRead)
        Add(t, "; node %d of %d", int(ReadConfigRecord.NodeNumber), int(ReadConfigRecord.NodeCount));
    else
        Add(t, "; node not known (CONFIG.SL2 not read)");
    const Attempt* found = ConfigFound();
    if (found != nullptr && !found->ZaredBefore) {
        Add(t, "; CONFIG.SL2 found in the current directory");
    } else if (found != nullptr) {
        Add(t, "; CONFIG.SL2 found as ");
        AddQuoted(t, found->DosPath);
        Add(t, " through ");
        AddZared(t);
    } else if (ZaredRead) {
        Add(t, "; CONFIG.SL2 not found in the current directory, nor through ");
        if (ZaredLength != 0)
            AddZared(t);
        else
            Add(t, "ZARED (not set)");
    } else if (AttemptCount > 0) {
        Add(t, "; CONFIG.SL2 not found");
    }
    if (ConfigRead) {
        const PString& data = ReadConfigRecord.DataPath;
        Add(t, "; DataPath ");
        AddQuoted(t, reinterpret_cast<const char*>(data.Chars), data.Len);
        uint8_t last = data.Len > 0 ? data.Chars[data.Len - 1] : 0;
        if (data.Len == 0)
            Add(t, " (the current directory)");
        else if (last != '\\' && last != ':')
            Add(t, " (it does not end in a backslash)");
    }
    if (Utf8Sent >= 0) Add(t, "; %s sent", Utf8Sent != 0 ? "UTF-8" : "CP437");
    Add(t, ", telnet %s", LineTelnet() ? "spoken" : "not spoken");
}

// What happened and how much the sysop needs to know, by the exit code.
int Describe(Text& t, uint8_t code)
{
    bool withMessage = true, failure = true;
    int priority = LOG_ERR;
    if (GoneWhat != nullptr) {
        Add(t, "hang-up, exit %u; the caller's line is gone (%s%s%s)", unsigned(code), GoneWhat,
            GoneErr != 0 ? ": " : "", GoneErr != 0 ? strerror(GoneErr) : "");
        priority = LOG_NOTICE;
        withMessage = failure = false;
    } else if (ErrorCode != 0) {
        Add(t, "runtime error %u at %s, exit %u", unsigned(ErrorCode), ErrorWhere, unsigned(code));
        if (ErrorErr != 0) Add(t, " (%s)", strerror(ErrorErr));
        withMessage = false;
    } else if (code == 255 && EndSignal != 0) {
        Add(t, "ended by signal %d (%s), exit %u", EndSignal, strsignal(EndSignal), unsigned(code));
        priority = LOG_NOTICE;
        withMessage = failure = false;
    } else if (code == 255 && BrokenByKey) {
        Add(t, "broken off by the break key, exit %u", unsigned(code));
        priority = LOG_NOTICE;
        withMessage = failure = false;
    } else if (code == 0 && KeyWaited) {
        Add(t, "normal end, exit 0");
        priority = LOG_INFO;
        withMessage = failure = false;
    } else if (code == 0) {
        Add(t, "BBS files not opened, exit 0");
    } else if (code == 1) {
        Add(t, "wrong CONFIG.SL2, exit 1");
        AddConfigCheck(t);
    } else if (code == 2) {
        Add(t, "file sharing or a transfer failed, exit 2");
    } else {
        Add(t, "ended, exit %u", unsigned(code));
    }
    if (withMessage && LastLine[0] != 0) {
        Add(t, "; ");
        AddQuoted(t, LastLine);
    }
    AddContext(t);
    AddTries(t, !failure);
    if (failure) AddFault(t);
    return priority;
}

// ----------------------------------------------------------- destinations

bool SameFile(int a, int b)
{
    struct stat sa, sb;
    // A descriptor that cannot be examined counts as a different file. OpenSysopLog therefore
    // checks first that standard error is open at all.
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Appends to a piece of the line held in `out` (`room` bytes); returns the
// new length, cut where the room ends.
size_t Append(char* out, size_t room, size_t at, const char* format, ...)
{
    if (at + 1 >= room) return at;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out + at, room - at, format, args);
    va_end(args);
    if (n < 0) return at;
    return at + size_t(n) < room ? at + size_t(n) : room - 1;
}

// What went wrong with the system log's socket, for the line that goes on
// to the next destination; empty when nothing did, or there is no socket.
char SyslogTrouble[160] = "";

void NoteSyslogTrouble(const char* what, const char* why)
{
    snprintf(SyslogTrouble, sizeof SyslogTrouble, "; system log \"%s\" not %s: %s", _PATH_LOG, what, why);
}

// The daemon has gone away: a new connection may find it started again.
bool DaemonGone(int err) { return err == ECONNREFUSED || err == ECONNRESET || err == ENOTCONN || err == EPIPE; }

// Connects to the system log's socket without waiting: a datagram socket,
// or a stream one where the daemon listens so. -1 when there is none, or
// when it takes no connection now (a listener whose backlog is full is not
// waited for); SyslogTrouble then says why, unless there is simply no
// daemon (no socket, or nobody listening on it).
int ConnectSyslog(SysopLogSink& kind)
{
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    Copy(address.sun_path, sizeof address.sun_path, _PATH_LOG);
    const int types[] = {SOCK_DGRAM, SOCK_STREAM};
    for (int type : types) {
        int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (Uninterrupted([&] { return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); }) == 0) {
            kind = type == SOCK_DGRAM ? SysopLogSink::Syslog : SysopLogSink::SyslogStream;
            return fd;
        }
        int err = errno;
        close(fd);
        if (err == EPROTOTYPE) continue;
        if (err == EAGAIN)
            NoteSyslogTrouble("reached", "it accepted no connection (its backlog is full)");
        else if (err != ENOENT && err != ECONNREFUSED)
            NoteSyslogTrouble("reached", strerror(err));
        return -1;
    }
    // Neither a datagram nor a stream socket: say which kind it is.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool seqpacket = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    NoteSyslogTrouble("reached", seqpacket ? "it is a SOCK_SEQPACKET socket, which the log cannot use"
                                           : "it is a socket of a kind the log cannot use");
    return -1;
}

// Standard error as the last destination, when it is not the caller's
// line: -1 when it is. It is written as the BBS left it: the description
// the BBS shares keeps its flags, and a write that would block is cut short
// by the log's timer (PutBounded).
int StandardErrorFd = -1;

void OpenStandardError()
{
    bool free = fcntl(STDERR_FILENO, F_GETFD) >= 0 && !SameFile(STDERR_FILENO, STDIN_FILENO) &&
                !SameFile(STDERR_FILENO, STDOUT_FILENO);
    if (free) StandardErrorFd = STDERR_FILENO;
}

// The start of the line as the destination of `kind` takes it: the
// system log's priority and stamp, or the file's stamp, and the process.
size_t FramePrefix(char* out, size_t room, SysopLogSink kind, int priority)
{
    time_t now = time(nullptr);
    tm local;
    bool known = localtime_r(&now, &local) != nullptr;
    char stamp[64] = "";
    int n;
    if (kind == SysopLogSink::Syslog || kind == SysopLogSink::SyslogStream) {
        static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (known)
            snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d ", Months[local.tm_mon % 12], local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
        n = snprintf(out, room, "<%d>%snodeglass[%ld]: ", LOG_USER | priority, stamp, long(getpid()));
    } else {
        if (known) strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z ", &local);
        n = snprintf(out, room, "%snodeglass[%ld]: ", stamp, long(getpid()));
    }
    return n > 0 && size_t(n) < room ? size_t(n) : 0;
}

// Bytes of a UTF-8 sequence at `s` (at most `len` bytes) that is valid and
// no C1 control; 0 when there is none.
size_t Utf8Length(const uint8_t* s, size_t len)
{
    // Reads s[0] at once, so `len` must be at least 1. The first byte gives the length and narrows
    // the range of the second byte; later bytes use the plain range 80 to BF. For example C3 A9
    // gives 2, while C2 85, a C1 control, gives 0.
    uint8_t b = s[0];
    size_t n;
    uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        if (b == 0xC2) low = 0xA0;  // U+0080 to U+009F are the C1 controls
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off at the end of the text is refused without
    // reading beyond it.
    if (len < n || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    return n;
}

// The character at s[i]: the bytes it spans, and (in `quoted`) the bytes it
// takes in a quoted text, where an escape is four.
size_t CharAt(const uint8_t* s, size_t i, size_t len, size_t& quoted)
{
    uint8_t b = s[i];
    size_t n = b >= 0x80 ? Utf8Length(s + i, len - i) : 1;
    bool escape = b < 32 || b == 127 || b == '"' || n == 0 ||
                  (b == '\\' && i + 1 < len && (s[i + 1] == 'x' || s[i + 1] == 'X'));
    quoted = escape ? 4 : n;
    return escape ? 1 : n;
}

// The most of a text that the tail quotes (the directory, the log file's
// name): what does not fit is cut from its start, so that its end is kept.
const size_t TailTextRoom = 1024;
// The tail: the directory and what went wrong with the destinations.
const size_t TailRoom = 2560;
// The line's text, from what happened to the tail.
const size_t LogLineRoom = 4096;

// What a destination that failed with `err` says: the errno's words, or
// for one that took nothing within the bound, so.
const char* TroubleWords(int err, char* out, size_t room)
{
    if (err != ETIMEDOUT) return strerror(err);
    snprintf(out, room, "it did not take the line within %d ms", LogBoundMs);
    return out;
}

// Why the file NODEGLASS_LOG names did not take the line: `what` it was
// not ("opened", "written"), and the errno.
size_t AppendLogFileTrouble(char* out, size_t room, size_t at, const char* what, int err)
{
    const char* path = getenv("NODEGLASS_LOG");
    if (path == nullptr) path = "";
    at = Append(out, room, at, "; NODEGLASS_LOG ");
    at = QuoteEndForLog(out, room, at, path, strlen(path), TailTextRoom / 2);
    char why[64];
    return Append(out, room, at, " not %s: %s", what, TroubleWords(err, why, sizeof why));
}

// The line's text, whole or cut, in `out` (`room` bytes, the zero
// included): the body and then the tail. A body that does not fit before
// the tail is cut, and says so: what happened and the exit code, at its
// start, and the tail are always there. Where the room is too small for the
// tail itself (a stream socket with a small buffer), the line as a whole is
// cut, its start kept.
size_t Assemble(char* out, size_t room, const Text& body, const char* tail, size_t tailLen)
{
    const size_t markRoom = 48;
    const size_t leastBody = 160;
    size_t at;
    if (body.Lost == 0 && body.Len + tailLen < room) {
        memcpy(out, body.Chars, body.Len);
        memcpy(out + body.Len, tail, tailLen);
        at = body.Len + tailLen;
    } else if (tailLen + markRoom + leastBody < room) {
        size_t cut = LogCutPoint(body.Chars, body.Len, room - 1 - tailLen - markRoom);
        memcpy(out, body.Chars, cut);
        at = Append(out, room, cut, "; [line cut: %zu bytes left out]", body.Len - cut + body.Lost);
        memcpy(out + at, tail, tailLen);
        at += tailLen;
    } else {
        static char whole[sizeof body.Chars + TailRoom];
        memcpy(whole, body.Chars, body.Len);
        memcpy(whole + body.Len, tail, tailLen);
        size_t len = body.Len + tailLen;
        size_t cut = LogCutPoint(whole, len, room - 1 - markRoom);
        memcpy(out, whole, cut);
        at = Append(out, room, cut, "; [line cut: %zu bytes left out]", len - cut + body.Lost);
    }
    out[at] = 0;
    return at;
}

}  // namespace

size_t QuoteForLog(char* out, size_t room, size_t at, const char* text, size_t len)
{
    // Room is kept for the closing quote and the zero.
    if (room < 3 || at > room - 3) return at;
    const size_t stop = room - 2;
    out[at++] = '"';
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < len;) {
        size_t quoted;
        size_t n = CharAt(s, i, len, quoted);
        if (at + quoted > stop) break;
        if (quoted != n)
            snprintf(out + at, 5, "\\x%02X", unsigned(s[i]));
        else
            memcpy(out + at, s + i, n);
        at += quoted;
        i += n;
    }
    out[at++] = '"';
    out[at] = 0;
    return at;
}

size_t QuotedSize(const char* text, size_t len)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    size_t size = 2;
    for (size_t i = 0; i < len;) {
        size_t quoted;
        i += CharAt(s, i, len, quoted);
        size += quoted;
    }
    return size;
}

size_t QuoteEndForLog(char* out, size_t room, size_t at, const char* text, size_t len, size_t most)
{
    size_t size = QuotedSize(text, len);
    if (size <= most) return QuoteForLog(out, room, at, text, len);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    size_t from = 0;
    while (from < len && size > most) {
        size_t quoted;
        from += CharAt(s, from, len, quoted);
        size -= quoted;
    }
    at = QuoteForLog(out, room, at, text + from, len - from);
    int n = snprintf(out + at, room > at ? room - at : 0, " (its last %zu of %zu bytes)", len - from, len);
    return n > 0 && at + size_t(n) < room ? at + size_t(n) : at;
}

namespace {
void MakeLogTimer();
}

size_t LogCutPoint(const char* chars, size_t len, size_t most)
{
    size_t between = 0, outside = 0;
    bool quoted = false;
    for (size_t i = 0; i <= most && i < len; ++i) {
        if (!quoted) {
            outside = i;
            if (i > 0 && chars[i] == ';' && i + 1 < len && chars[i + 1] == ' ') between = i;
        }
        if (chars[i] == '"') quoted = !quoted;
    }
    if (!quoted && len <= most) outside = len;
    return between != 0 ? between : outside;
}

void OpenSysopLog()
{
    if (Opened) return;
    Opened = true;
    MakeLogTimer();
    OpenStandardError();
    const char* path = getenv("NODEGLASS_LOG");
    if (path != nullptr && *path != 0) {
        const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = Uninterrupted([&] { return HostOpen(path, O_WRONLY | flags, 0644); });
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
            HostClose(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd >= 0 && S_ISREG(st.st_mode)) {
            // A regular file is read too where it may be, so that a piece of
            // a line at its end is seen (PutLine); a FIFO is not, so that the
            // log is never its own reader.
            int both = Uninterrupted([&] { return HostOpen(path, O_RDWR | flags, 0644); });
            if (both >= 0 && SameFile(both, fd)) {
                HostClose(fd);
                fd = both;
            } else if (both >= 0) {
                HostClose(both);
            }
        }
        if (fd >= 0) {
            Sink = SysopLogSink::File;
            SinkFd = fd;
            return;
        }
        LogFileErr = errno != 0 ? errno : EIO;
    }
    SinkFd = ConnectSyslog(Sink);
    if (SinkFd < 0) {
        Sink = StandardErrorFd >= 0 ? SysopLogSink::StandardError : SysopLogSink::None;
        SinkFd = StandardErrorFd;
    }
}

SysopLogSink SysopLogKind() { return Sink; }

int SysopLogDescriptor() { return SinkFd; }

int StandardErrorDescriptor() { return StandardErrorFd; }

timespec LogDeadline()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_nsec += long(LogBoundMs % 1000) * 1000000L;
    t.tv_sec += LogBoundMs / 1000 + t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

namespace {

// The timer that cuts short a write which would block (a full pipe, a
// stopped terminal, a lock held) at the deadline: its SIGALRM, caught
// without SA_RESTART, makes the call come back. It goes on every
// TimerRepeatMs after the deadline, so that a call begun just after it
// fired is cut short too.
const long TimerRepeatMs = 2;
timer_t LogTimer;
bool TimerMade = false;
volatile sig_atomic_t TimerArmed = 0;

void MakeLogTimer()
{
    sigevent ev;
    memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGALRM;
    ev.sigev_value.sival_ptr = &LogTimer;
    TimerMade = timer_create(CLOCK_MONOTONIC, &ev, &LogTimer) == 0;
}

// Sets the timer for `deadline`, with SIGALRM let through; false (and
// nothing set) when there is no timer or no handler to catch its signal,
// whose default would end the process.
bool ArmLogTimer(const timespec& deadline, sigset_t& old)
{
    struct sigaction now;
    if (!TimerMade || sigaction(SIGALRM, nullptr, &now) != 0 ||
        ((now.sa_flags & SA_SIGINFO) == 0 && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN)))
        return false;
    itimerspec when;
    when.it_value = deadline;
    when.it_interval.tv_sec = 0;
    when.it_interval.tv_nsec = TimerRepeatMs * 1000000L;
    TimerArmed = 1;
    if (timer_settime(LogTimer, TIMER_ABSTIME, &when, nullptr) != 0) {
        TimerArmed = 0;
        return false;
    }
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, &old);
    return true;
}

void DisarmLogTimer(const sigset_t& old)
{
    itimerspec off;
    memset(&off, 0, sizeof off);
    timer_settime(LogTimer, 0, &off, nullptr);
    TimerArmed = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

long long MsLeft(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)(deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
}

// Whether a regular file's next byte starts a line: the byte before the
// place it is written at (its end, when it is appended to) is a newline.
bool AtLineStart(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    int flags = fcntl(fd, F_GETFL);
    off_t at = flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
    char last;
    return at <= 0 || pread(fd, &last, 1, at - 1) != 1 || last == '\n';
}

// Locks (waiting for it when `wait`) or unlocks a whole file against the
// other nodes' lines.
int LockWholeFile(int fd, bool lock, bool wait)
{
    struct flock l;
    memset(&l, 0, sizeof l);
    l.l_type = lock ? F_WRLCK : F_UNLCK;
    l.l_whence = SEEK_SET;
    return fcntl(fd, lock && wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
}

}  // namespace

bool IsLogTimerSignal(const siginfo_t* info)
{
    return TimerArmed && info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_ptr == &LogTimer;
}

int PutBounded(int fd, const char* bytes, size_t len, const timespec& deadline)
{
    bool socket = true;
    bool armed = false;
    sigset_t old;
    int err = 0;
    while (len > 0) {
        ssize_t n = socket ? send(fd, bytes, len, MSG_DONTWAIT | MSG_NOSIGNAL) : HostWrite(fd, bytes, len);
        if (n < 0 && socket && errno == ENOTSOCK) {
            // Not a socket: written as it is, the timer cutting short a
            // write that blocks.
            socket = false;
            armed = ArmLogTimer(deadline, old);
            continue;
        }
        if (n > 0) {
            bytes += n;
            len -= size_t(n);
            continue;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        int why = errno;
        if (why != EINTR && why != EAGAIN && why != EWOULDBLOCK) {
            err = why;
            break;
        }
        long long left = MsLeft(deadline);
        if (left <= 0) {
            err = ETIMEDOUT;
            break;
        }
        // No room yet: wait for it, until the deadline.
        if (why != EINTR) {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, int(left));
        }
    }
    if (armed) DisarmLogTimer(old);
    return err;
}

int PutLine(int fd, const char* bytes, size_t len, const timespec& deadline, bool locked)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return PutBounded(fd, bytes, len, deadline);
    sigset_t old;
    bool armed = false;
    if (locked) {
        // Another node's line is written within its own bound: waited for
        // until ours ends (not at all without the timer to end the wait).
        armed = ArmLogTimer(deadline, old);
        int got;
        while ((got = LockWholeFile(fd, true, armed)) != 0 && errno == EINTR && MsLeft(deadline) > 0) {
        }
        int why = errno;
        if (armed) DisarmLogTimer(old);
        if (got != 0 && why == EINTR) return ETIMEDOUT;
        locked = got == 0;  // a file system without locks is written to all the same
    }
    int err = AtLineStart(fd) ? 0 : PutBounded(fd, "\n", 1, deadline);
    if (err == 0) err = PutBounded(fd, bytes, len, deadline);
    if (locked) LockWholeFile(fd, false, false);
    return err;
}

size_t LogTakesWhole(int fd)
{
    const size_t any = LogLineRoom + 256;
    struct stat st;
    if (fstat(fd, &st) != 0) return any;
    // A write of up to PIPE_BUF bytes to a pipe goes in whole or not at all.
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return PIPE_BUF;
    if (!S_ISSOCK(st.st_mode)) return any;
    int type = 0, buffer = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return any;
    // A local stream socket takes a send in pieces of at most half its
    // buffer (less 64 bytes), each whole or not at all.
    size = sizeof buffer;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &size) != 0 || buffer / 2 - 64 <= 512) return 512;
    return size_t(buffer / 2 - 64) < any ? size_t(buffer / 2 - 64) : any;
}

size_t SysopLogTail(char* out, size_t room)
{
    size_t at = 0;
    out[0] = 0;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        at = Append(out, room, at, "; directory ");
        at = QuoteEndForLog(out, room, at, cwd, strlen(cwd), TailTextRoom);
    }
    if (LogFileErr != 0) at = AppendLogFileTrouble(out, room, at, "opened", LogFileErr);
    return Append(out, room, at, "%s", SyslogTrouble);
}

void NoteFileAttempt(const char* op, const char* dosPath, const char* hostPath, int err, uint16_t dosCode,
                     const char* reason, int64_t size)
{
    if (AttemptCount == MaxAttempts) {
        ++AttemptsDropped;
        return;
    }
    Attempt& a = Attempts[AttemptCount++];
    Copy(a.Op, sizeof a.Op, op);
    Copy(a.DosPath, sizeof a.DosPath, dosPath);
    a.Mapped = hostPath != nullptr;
    if (a.Mapped) Absolute(hostPath, a.HostPath, sizeof a.HostPath);
    a.Err = err;
    a.Code = dosCode;
    a.Reason = reason;
    a.Size = size;
    // Must be the state at the time of the try; AddContext uses it to tell which search found
    // CONFIG.SL2.
    a.ZaredBefore = ZaredRead;
    // Comes last because it reads Mapped, HostPath and Err. It runs now, not at the end, so that
    // it sees the directories as they were when the try failed.
    FindDetail(a);
}

void NoteFileFault(const char* op, const char* dosPath, int err, uint16_t dosCode, const char* reason)
{
    LastFault.Reason = reason;
    LastFault.Present = true;
    Copy(LastFault.Op, sizeof LastFault.Op, op);
    Copy(LastFault.DosPath, sizeof LastFault.DosPath, dosPath);
    LastFault.Err = err;
    LastFault.Code = dosCode;
}

void NoteFileRead(const char* dosPath, int64_t at, const uint8_t* data, size_t bytes)
{
    // Only a read of one whole record from the start of CONFIG.SL2 is taken; partial reads and
    // other files leave the stored record alone.
    if (at != 0 || bytes != ConfigRecordSize || !SameName(BaseName(dosPath), "CONFIG.SL2")) return;
    memcpy(ReadConfigRecord.Raw, data, ConfigRecordSize);
    UnpackConfig(ReadConfigRecord);
    ConfigRead = true;
}

void NoteEnvironment(const char* name, const char* value)
{
    if (strcmp(name, "ZARED") != 0) return;
    ZaredRead = true;
    Copy(Zared, sizeof Zared, value != nullptr ? value : "");
    ZaredLength = value != nullptr ? strlen(value) : 0;
}

void NoteCharacterSet(bool utf8) { Utf8Sent = utf8 ? 1 : 0; }

void NoteKeyWait() { KeyWaited = true; }

void NoteConsoleChar(uint8_t ch)
{
    if (ch == 13) {
        LastCr = true;
        return;
    }
    // Only CR followed by LF ends a line. A lone LF is ignored, and text after a lone CR is added
    // to the same line.
    if (ch == 10 && LastCr) {
        Writing[WritingLen] = 0;
        // An empty line does not replace the last message, so a message followed by blank lines is
        // still the one logged.
        if (WritingLen > 0) memcpy(LastLine, Writing, WritingLen + 1);
        WritingLen = 0;
    } else if (ch >= 32 && WritingLen < LineRoom - 1) {
        Writing[WritingLen++] = ch < 127 ? char(ch) : '?';  // the log line stays ASCII
    }
    LastCr = false;
}

void NoteLineGone(const char* what, int err)
{
    // The first report is kept: later failures on a dead line are only its consequences.
    if (GoneWhat != nullptr) return;
    GoneWhat = what;
    GoneErr = err;
}

void NoteEndSignal(int sig) { EndSignal = sig; }

void NoteBreak() { BrokenByKey = true; }

void NoteRunError(uint16_t code, const char* where, int err)
{
    ErrorCode = code;
    Copy(ErrorWhere, sizeof ErrorWhere, where);
    ErrorErr = err;
}

void WriteSysopLog(uint8_t code)
{
    OpenSysopLog();
    // Every destination tried shares one bound: the run is never held longer.
    const timespec deadline = LogDeadline();
    static Text body;
    body.Len = body.Lost = 0;
    body.Chars[0] = 0;
    int priority = Describe(body, code);
    char tail[TailRoom];
    size_t tailLen = SysopLogTail(tail, sizeof tail);
    static char framed[LogLineRoom + 128];
    SysopLogSink kind = Sink;
    int fd = SinkFd;
    bool reconnected = false;
    while (kind != SysopLogSink::None) {
        // As long as the destination takes whole in one call, the ends of
        // the frame included.
        size_t prefixLen = FramePrefix(framed, sizeof framed, kind, priority);
        size_t endLen = kind == SysopLogSink::Syslog ? 0 : 1;
        size_t most = LogTakesWhole(fd);
        size_t room = LogLineRoom;
        if (prefixLen + room + endLen > most) room = most > prefixLen + endLen + 256 ? most - prefixLen - endLen : 256;
        size_t len = Assemble(framed + prefixLen, room, body, tail, tailLen);
        // A file takes the line ended by a new line, a stream socket ended by
        // a NUL; a datagram is the line.
        if (endLen != 0) framed[prefixLen + len] = kind == SysopLogSink::SyslogStream ? 0 : '\n';
        int err = PutLine(fd, framed, prefixLen + len + endLen, deadline, kind == SysopLogSink::File);
        if (err == 0) return;
        // The destination failed: the next one down, saying why.
        if (kind == SysopLogSink::File) {
            tailLen = AppendLogFileTrouble(tail, sizeof tail, tailLen, "written", err);
            SyslogTrouble[0] = 0;
            fd = ConnectSyslog(kind);
            if (fd >= 0) continue;
            tailLen = Append(tail, sizeof tail, tailLen, "%s", SyslogTrouble);
        } else if (kind == SysopLogSink::Syslog || kind == SysopLogSink::SyslogStream) {
            close(fd);
            if (DaemonGone(err) && !reconnected) {
                reconnected = true;  // one new connection
                fd = ConnectSyslog(kind);
                if (fd >= 0) continue;
            }
            char why[64];
            NoteSyslogTrouble("written", TroubleWords(err, why, sizeof why));
            tailLen = Append(tail, sizeof tail, tailLen, "%s", SyslogTrouble);
        } else {
            return;  // standard error was the last
        }
        kind = StandardErrorFd >= 0 ? SysopLogSink::StandardError : SysopLogSink::None;
        fd = StandardErrorFd;
    }
}
