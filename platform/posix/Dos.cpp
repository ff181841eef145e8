// DOS services on the POSIX host: disk figures, file search, environment,
// memory blocks.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "platform/Platform.h"
#include "platform/posix/DosErrors.h"
#include "platform/posix/Host.h"
#include "platform/posix/PathMap.h"
#include "platform/posix/SysopLog.h"

namespace {

const uint16_t DosNoMoreFiles = 18;
const uint16_t OutOfMemoryCode = 203;
const uint8_t EnvNameRoom = 31;
const mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Drive 0 is the current directory; 1 is A:, 2 is B: and so on, each
// through its NODEGLASS_DRIVE_ setting.
int64_t DiskFigure(uint8_t drive, bool total)
{
    const char* dir = ".";
    if (drive != 0) dir = drive <= 26 ? DriveDirectory(char('A' + drive - 1)) : nullptr;
    struct statvfs vfs;
    if (dir == nullptr || statvfs(dir, &vfs) != 0) return -1;
    // Blocks kept back for the superuser are neither ours to use nor used:
    // the size leaves them out, so that size minus free is the space in use.
    uint64_t reserved = vfs.f_bfree > vfs.f_bavail ? uint64_t(vfs.f_bfree - vfs.f_bavail) : 0;
    uint64_t blocks = total ? uint64_t(vfs.f_blocks) - reserved : uint64_t(vfs.f_bavail);
    return int64_t(blocks * uint64_t(vfs.f_frsize));
}

}  // namespace

int64_t DiskFree(uint8_t drive) { return DiskFigure(drive, false); }

int64_t DiskSize(uint8_t drive) { return DiskFigure(drive, true); }

// The name is taken as it is (no wildcards: the door searches for exact
// names). Attributes of a host file: directory 10h; a regular file has the
// archive bit 20h; anything else (device, pipe, socket) is a system entry
// 04h; a name beginning with '.' is hidden 02h; a file with no write
// permission bit or that we may not write is read-only 01h, which matches
// every search as DOS's read-only files do. An entry that exists but whose
// hidden, system or directory bit is not searched for gives 18.
namespace {

uint16_t Search(const char* dos, uint8_t attr, SearchRec& found);

}  // namespace

// A search that finds nothing is noted for the sysop's log.
uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found)
{
    char dos[256];
    PStrToName(path, dos);
    errno = 0;
    uint16_t code = Search(dos, attr, found);
    if (code != IoOk) NoteFileFault("search", dos, errno, code);
    return code;
}

namespace {

uint16_t Search(const char* dos, uint8_t attr, SearchRec& found)
{
    char host[PATH_MAX];
    if (!MapDosPath(dos, host, sizeof host)) {
        errno = 0;
        return DosFileNotFound;
    }
    struct stat st;
    if (stat(host, &st) != 0)
        return errno == ENOENT ? MissingFileCode(host) : DosErrorFor(errno, ErrorSource::File);

    size_t end = strlen(host);
    while (end > 1 && host[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && host[start - 1] != '/') --start;
    const char* name = host + start;
    size_t nameLen = end - start;
    bool dots = (nameLen == 1 && name[0] == '.') || (nameLen == 2 && name[0] == '.' && name[1] == '.');

    uint8_t a = S_ISDIR(st.st_mode) ? AttrDirectory : S_ISREG(st.st_mode) ? AttrArchive : AttrSystem;
    if (nameLen > 0 && name[0] == '.' && !dots) a |= AttrHidden;
    if ((st.st_mode & AnyWrite) == 0 || access(host, W_OK) != 0) a |= AttrReadOnly;
    errno = 0;  // found, but of a kind not searched for: no host reason
    if ((a & (AttrHidden | AttrSystem | AttrDirectory) & ~attr) != 0) return DosNoMoreFiles;

    found.Attr = a;
    if (!S_ISREG(st.st_mode))
        found.Size = 0;  // a directory entry has no size on DOS
    else
        found.Size = st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
    size_t keep = nameLen < sizeof found.Name - 1 ? nameLen : sizeof found.Name - 1;
    for (size_t i = 0; i < keep; ++i) found.Name[i] = Upper(name[i]);
    found.Name[keep] = 0;
    return IoOk;
}

}  // namespace

void GetEnv(const char* name, PString& value)
{
    char key[EnvNameRoom + 1];
    size_t n = 0;
    for (; name[n] != 0 && n < EnvNameRoom; ++n) key[n] = Upper(name[n]);
    key[n] = 0;
    PStrClear(value);
    const char* text = getenv(key);
    if (text != nullptr) PStrAppend(value, text);
}

void* GetMem(uint16_t size)
{
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr) RunError(OutOfMemoryCode, "GetMem");
    return block;
}

void FreeMem(void* block, uint16_t) { free(block); }

uint16_t MaxMemBlock() { return 0xFFFF; }
