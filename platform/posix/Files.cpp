// Open files, region locks and the DOS version on the POSIX host.
//
// The handle is the file descriptor. Deny-none sharing is what POSIX does
// anyway; the sharing bits of the open mode are not enforced. Only regular
// files open: a directory, a device or a pipe gives 5, as a directory does
// on DOS. A file without any write permission bit has the DOS read-only
// attribute: opening it for writing, or creating over it, gives 5 even for
// a user whom the host would let write it.
//
// Region locks are open-file-description locks: they belong to the handle
// that took them, as DOS locks do, conflict with every other handle (in
// this process too) and survive the closing of other handles on the same
// file. The door's lock is a write lock, as DOS locks are exclusive (a
// handle open for reading only takes a read lock: the host refuses it a
// write lock). DOS locks are mandatory, so each transfer first asks whether
// another handle holds a lock in its way and is refused with 33, with
// nothing transferred, when one does: a read is stopped only by another
// handle's write lock, a write by any other handle's lock.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/Platform.h"
#include "platform/posix/DosErrors.h"
#include "platform/posix/HostCalls.h"
#include "platform/posix/Host.h"
#include "platform/posix/PathMap.h"
#include "platform/posix/SysopLog.h"

namespace {

const uint8_t DosVersionMajor = 5;  // DOS 5.00: region locks are there
const uint8_t DosVersionMinor = 0;
const uint16_t DosInvalidAccess = 12;
const uint16_t DosTooManyFiles = 4;
const mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

uint8_t FileMode = 2;
uint16_t LastResult = IoOk;

void SetResult(uint16_t code) { LastResult = code; }
void SetErrno(int err) { LastResult = DosErrorFor(err, ErrorSource::File); }

// A failed operation on f: its result, and a note for the sysop's log.
void Fail(const FileRec& f, const char* op, uint16_t code)
{
    SetResult(code);
    NoteFileFault(op, f.Name, 0, code);
}
void FailErrno(const FileRec& f, const char* op, int err)
{
    SetErrno(err);
    NoteFileFault(op, f.Name, err, LastResult);
}

int Fd(const FileRec& f) { return int(f.Handle); }

uint32_t Unit(const FileRec& f) { return f.RecSize != 0 ? f.RecSize : 1; }

bool CheckOpen(const FileRec& f)
{
    if (f.State == FileIsOpen) return true;
    SetResult(IoFileNotOpen);
    return false;
}

// Opens f's file with `flags`; sets the result. `access` is O_RDONLY,
// O_WRONLY or O_RDWR.
void OpenFile(FileRec& f, uint16_t recSize, int access, int flags)
{
    if (f.State == FileIsOpen) {
        HostClose(Fd(f));
        f.State = FileClosed;
    }
    const char* op = (flags & O_CREAT) != 0 ? "create" : "open";
    char path[PATH_MAX];
    if (!MapDosPath(f.Name, path, sizeof path)) {
        SetResult(DosFileNotFound);
        NoteFileAttempt(op, f.Name, nullptr, 0, DosFileNotFound);
        return;
    }
    struct stat st;
    bool writes = access != O_RDONLY;
    if (writes && stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & AnyWrite) == 0) {
        SetResult(DosAccessDenied);
        NoteFileAttempt(op, f.Name, path, 0, DosAccessDenied, "read-only (no write permission bit)");
        return;
    }
    // Non-blocking only for the open itself, so that a pipe cannot hang it.
    int fd = Uninterrupted([&] { return HostOpen(path, access | flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666); });
    if (fd < 0) {
        int err = errno;
        SetResult(err == ENOENT ? MissingFileCode(path) : DosErrorFor(err, ErrorSource::File));
        NoteFileAttempt(op, f.Name, path, err, LastResult);
        return;
    }
    uint16_t code = IoOk;
    int err = 0;
    int status = 0;
    if (Uninterrupted([&] { return HostFstat(fd, &st); }) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        code = DosAccessDenied;
    else if (fd > UINT16_MAX)
        code = DosTooManyFiles;
    else if ((status = Uninterrupted([&] { return HostFcntlInt(fd, F_GETFL, 0); })) < 0 ||
             Uninterrupted([&] { return HostFcntlInt(fd, F_SETFL, status & ~O_NONBLOCK); }) != 0)
        err = errno;
    if (err != 0) code = DosErrorFor(err, ErrorSource::File);
    if (code != IoOk) {
        HostClose(fd);
        SetResult(code);
        NoteFileAttempt(op, f.Name, path, err, code, err == 0 && code == DosAccessDenied ? "not a regular file" : nullptr);
        return;
    }
    f.Handle = uint16_t(fd);
    f.State = FileIsOpen;
    f.RecSize = recSize;
    SetResult(IoOk);
    NoteFileAttempt(op, f.Name, path, 0, IoOk);
}

// True when another handle holds a lock over [start, start + len) that a
// lock of `type` would conflict with. Without lock service the transfer
// goes ahead (the lock calls themselves report that).
bool RegionBlocked(int fd, off_t start, off_t len, short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (Uninterrupted([&] { return HostFcntlLock(fd, F_OFD_GETLK, &fl); }) != 0) return false;
    return fl.l_type != F_UNLCK;
}

void Transfer(FileRec& f, uint8_t* buffer, uint16_t count, bool writing)
{
    if (!CheckOpen(f)) return;
    size_t bytes = size_t(count) * Unit(f);
    if (bytes == 0) {
        SetResult(IoOk);
        return;
    }
    const char* op = writing ? "write" : "read";
    int fd = Fd(f);
    off_t at = Uninterrupted([&] { return HostLseek(fd, 0, SEEK_CUR); });
    if (at < 0) {
        FailErrno(f, op, errno);
        return;
    }
    if (RegionBlocked(fd, at, off_t(bytes), writing ? F_WRLCK : F_RDLCK)) {
        Fail(f, op, DosLockViolation);
        return;
    }
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = writing ? HostWrite(fd, buffer + done, bytes - done) : HostRead(fd, buffer + done, bytes - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n == 0) {
            break;  // end of file, or a write that put nothing
        } else if (errno != EINTR) {
            FailErrno(f, op, errno);
            return;
        }
    }
    if (done == bytes) {
        SetResult(IoOk);
        if (!writing) NoteFileRead(f.Name, at, buffer, bytes);
    } else
        Fail(f, op, writing ? IoShortWrite : IoShortRead);
}

}  // namespace

uint16_t MissingFileCode(const char* hostPath)
{
    char dir[PATH_MAX];
    size_t len = strlen(hostPath);
    while (len > 1 && hostPath[len - 1] == '/') --len;  // "dir/" names dir
    if (len >= sizeof dir) return DosPathNotFound;
    memcpy(dir, hostPath, len);
    dir[len] = 0;
    char* slash = strrchr(dir, '/');
    const char* parent = ".";
    if (slash == dir) {
        parent = "/";
    } else if (slash != nullptr) {
        *slash = 0;
        parent = dir;
    }
    struct stat st;
    return stat(parent, &st) == 0 && S_ISDIR(st.st_mode) ? DosFileNotFound : DosPathNotFound;
}

void FileAssign(FileRec& f, const PString& name)
{
    size_t len = name.Len < sizeof f.Name - 1 ? name.Len : sizeof f.Name - 1;
    MemCopy(f.Name, name.Chars, len);
    f.Name[len] = 0;
    f.Handle = 0;
    f.State = FileClosed;
    f.RecSize = 0;
}

void SetFileMode(uint8_t mode) { FileMode = mode; }

void FileReset(FileRec& f, uint16_t recSize)
{
    int access;
    switch (FileMode & 7) {
    case 0:
        access = O_RDONLY;
        break;
    case 1:
        access = O_WRONLY;
        break;
    case 2:
        access = O_RDWR;
        break;
    default:
        SetResult(DosInvalidAccess);
        return;
    }
    OpenFile(f, recSize, access, 0);
}

void FileRewrite(FileRec& f, uint16_t recSize) { OpenFile(f, recSize, O_RDWR, O_CREAT | O_TRUNC); }

void FileClose(FileRec& f)
{
    if (!CheckOpen(f)) return;
    f.State = FileClosed;
    // The descriptor is gone after close() whatever it answers.
    if (HostClose(Fd(f)) != 0 && errno != EINTR)
        FailErrno(f, "close", errno);
    else
        SetResult(IoOk);
}

void FileSeek(FileRec& f, int32_t record)
{
    if (!CheckOpen(f)) return;
    // The DOS file pointer is 32 bits without a sign: a negative position is
    // one far past the end, where a read comes back short.
    uint32_t position = uint32_t(record) * uint32_t(Unit(f));
    if (Uninterrupted([&] { return HostLseek(Fd(f), off_t(position), SEEK_SET); }) < 0)
        FailErrno(f, "seek", errno);
    else
        SetResult(IoOk);
}

int32_t FileSize(FileRec& f)
{
    if (!CheckOpen(f)) return 0;
    struct stat st;
    if (Uninterrupted([&] { return HostFstat(Fd(f), &st); }) != 0) {
        FailErrno(f, "size", errno);
        return 0;
    }
    SetResult(IoOk);
    off_t records = st.st_size / off_t(Unit(f));
    return records > INT32_MAX ? INT32_MAX : int32_t(records);
}

void FileBlockRead(FileRec& f, void* buffer, uint16_t count)
{
    Transfer(f, static_cast<uint8_t*>(buffer), count, false);
}

void FileBlockWrite(FileRec& f, const void* buffer, uint16_t count)
{
    Transfer(f, static_cast<uint8_t*>(const_cast<void*>(buffer)), count, true);
}

uint16_t IoResult()
{
    uint16_t code = LastResult;
    LastResult = IoOk;
    return code;
}

uint16_t DosLockRegion(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length)
{
    if (action > 1) return 1;  // invalid function
    // A region of no bytes: there is nothing to lock (a zero length would
    // mean "to the end of the file" to the host).
    if (length == 0) return IoOk;
    int fd = int(handle);
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    if (action == 1) {
        fl.l_type = F_UNLCK;
    } else {
        int flags = Uninterrupted([&] { return HostFcntlInt(fd, F_GETFL, 0); });
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) fl.l_type = F_RDLCK;
    }
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    while (HostFcntlLock(fd, F_OFD_SETLK, &fl) != 0)
        if (errno != EINTR) return DosErrorFor(errno, ErrorSource::Lock);
    return IoOk;
}

void DosGetVersion(uint8_t& major, uint8_t& minor)
{
    major = DosVersionMajor;
    minor = DosVersionMinor;
}
