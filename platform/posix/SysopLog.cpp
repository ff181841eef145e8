// The sysop's log line.
#include "platform/posix/SysopLog.h"
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>
#include "platform/Platform.h"
#include "platform/posix/HostCalls.h"
#include "platform/posix/PathMap.h"

namespace {

const size_t LineRoom = 81;

struct FileFault {
    bool Present;
    char Op[16];
    char DosPath[80];
    int Err;
    uint16_t Code;
    const char* Reason;
};

FileFault LastFault = {};
bool KeyWaited = false;
char Writing[LineRoom];
size_t WritingLen = 0;
char LastLine[LineRoom] = "";
bool LastCr = false;

const char* GoneWhat = nullptr;
int GoneErr = 0;
int EndSignal = 0;
bool BrokenByKey = false;
uint16_t ErrorCode = 0;
char ErrorWhere[40] = "";
int ErrorErr = 0;

struct Text {
    char Chars[1024];
    size_t Len;
};

void Add(Text& t, const char* format, ...)
{
    if (t.Len >= sizeof t.Chars - 1) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(t.Chars + t.Len, sizeof t.Chars - t.Len, format, args);
    va_end(args);
    if (n > 0) t.Len += size_t(n);
    if (t.Len > sizeof t.Chars - 1) t.Len = sizeof t.Chars - 1;
}

void Copy(char* to, size_t room, const char* from)
{
    size_t n = strlen(from);
    if (n >= room) n = room - 1;
    memcpy(to, from, n);
    to[n] = 0;
}

// The host's reason for a DOS code that has no errno behind it.
const char* DoorReason(uint16_t code)
{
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

void AddFault(Text& t)
{
    if (!LastFault.Present) return;
    const char* dos = LastFault.DosPath;
    const char* name = dos;
    for (const char* p = dos; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    Add(t, "; %s %s: DOS path %s, host path ", LastFault.Op, *name != 0 ? name : dos, dos);
    char host[PATH_MAX];
    if (MapDosPath(dos, host, sizeof host)) {
        char cwd[PATH_MAX];
        if (host[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr)
            Add(t, "%s/%s", strcmp(cwd, "/") == 0 ? "" : cwd, host);
        else
            Add(t, "%s", host);
    } else if (((dos[0] | 0x20) >= 'a' && (dos[0] | 0x20) <= 'z') && dos[1] == ':' && DriveDirectory(dos[0]) == nullptr) {
        Add(t, "none (no drive mapping for %c:, NODEGLASS_DRIVE_%c is not set)", dos[0] & ~0x20, dos[0] & ~0x20);
    } else {
        Add(t, "none (too long)");
    }
    const char* reason = LastFault.Reason != nullptr ? LastFault.Reason
                         : LastFault.Err != 0       ? strerror(LastFault.Err)
                                                    : DoorReason(LastFault.Code);
    Add(t, ": %s (DOS code %u)", reason, unsigned(LastFault.Code));
}

// What happened and how much the sysop needs to know, by the exit code.
int Describe(Text& t, uint8_t code)
{
    bool withMessage = true, withFault = true;
    int priority = LOG_ERR;
    if (GoneWhat != nullptr) {
        Add(t, "hang-up, exit %u; the caller's line is gone (%s%s%s)", unsigned(code), GoneWhat,
            GoneErr != 0 ? ": " : "", GoneErr != 0 ? strerror(GoneErr) : "");
        priority = LOG_NOTICE;
        withMessage = withFault = false;
    } else if (ErrorCode != 0) {
        Add(t, "runtime error %u at %s, exit %u", unsigned(ErrorCode), ErrorWhere, unsigned(code));
        if (ErrorErr != 0) Add(t, " (%s)", strerror(ErrorErr));
        withMessage = false;
    } else if (code == 255 && EndSignal != 0) {
        Add(t, "ended by signal %d (%s), exit %u", EndSignal, strsignal(EndSignal), unsigned(code));
        priority = LOG_NOTICE;
        withMessage = withFault = false;
    } else if (code == 255 && BrokenByKey) {
        Add(t, "broken off by the break key, exit %u", unsigned(code));
        priority = LOG_NOTICE;
        withMessage = withFault = false;
    } else if (code == 0 && KeyWaited) {
        Add(t, "normal end, exit 0");
        priority = LOG_INFO;
        withMessage = withFault = false;
    } else if (code == 0) {
        Add(t, "BBS files not opened, exit 0");
    } else if (code == 1) {
        Add(t, "wrong CONFIG.SL2, exit 1");
    } else if (code == 2) {
        Add(t, "file sharing or a transfer failed, exit 2");
    } else {
        Add(t, "ended, exit %u", unsigned(code));
    }
    if (withMessage && LastLine[0] != 0) Add(t, "; \"%s\"", LastLine);
    if (withFault) AddFault(t);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) Add(t, "; directory %s", cwd);
    return priority;
}

}  // namespace

void NoteFileFault(const char* op, const char* dosPath, int err, uint16_t dosCode, const char* reason)
{
    LastFault.Reason = reason;
    LastFault.Present = true;
    Copy(LastFault.Op, sizeof LastFault.Op, op);
    Copy(LastFault.DosPath, sizeof LastFault.DosPath, dosPath);
    LastFault.Err = err;
    LastFault.Code = dosCode;
}

void NoteKeyWait() { KeyWaited = true; }

void NoteConsoleChar(uint8_t ch)
{
    if (ch == 13) {
        LastCr = true;
        return;
    }
    if (ch == 10 && LastCr) {
        Writing[WritingLen] = 0;
        if (WritingLen > 0) memcpy(LastLine, Writing, WritingLen + 1);
        WritingLen = 0;
    } else if (ch >= 32 && WritingLen < LineRoom - 1) {
        Writing[WritingLen++] = ch < 127 ? char(ch) : '?';  // the log line stays ASCII
    }
    LastCr = false;
}

void NoteLineGone(const char* what, int err)
{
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
    Text t = {};
    int priority = Describe(t, code);
    const char* path = getenv("NODEGLASS_LOG");
    if (path == nullptr || *path == 0) {
        openlog("nodeglass", LOG_PID, LOG_USER);
        syslog(priority, "%s", t.Chars);
        closelog();
        return;
    }
    char stamp[64] = "";
    time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local) != nullptr) strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    char line[sizeof t.Chars + 128];
    int n = snprintf(line, sizeof line, "%s nodeglass[%ld]: %s\n", stamp, long(getpid()), t.Chars);
    if (n <= 0) return;
    size_t len = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
    line[len - 1] = '\n';
    // One write of the whole line: lines of several nodes do not mix.
    int fd = HostOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return;
    ssize_t written = HostWrite(fd, line, len);
    (void)written;
    HostClose(fd);
}

const char* SysopLogFile()
{
    const char* path = getenv("NODEGLASS_LOG");
    return path != nullptr && *path != 0 ? path : nullptr;
}
