// The one table from errno to DOS result codes.
#include "platform/posix/DosErrors.h"
#include <errno.h>

namespace {

struct ErrorRow {
    int Errno;
    uint16_t File;  // from a file operation
    uint16_t Lock;  // from a region lock or unlock
};

// Codes: 1 invalid function, 2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 6 invalid handle, 8 out of memory, 31 general
// failure, 33 lock violation, 36 sharing buffer overflow, 101 short write.
//
// A lock that another open file holds comes back as EAGAIN or EACCES: 33,
// the code on which the door waits and tries again. Without open-file
// locks in the kernel the lock call fails with EINVAL: 1, "no file-sharing
// service". A full disk or quota, or a file at its size limit, is a write
// that put fewer bytes than asked: 101.
const ErrorRow ErrorTable[] = {
    {ENOENT, 2, 2},
    {ENOTDIR, 3, 3},
    {ENAMETOOLONG, 3, 3},
    {ELOOP, 3, 3},
    {EMFILE, 4, 4},
    {ENFILE, 4, 4},
    {EACCES, 5, 33},
    {EPERM, 5, 5},
    {EROFS, 5, 5},
    {EISDIR, 5, 5},
    {ETXTBSY, 5, 5},
    {EBADF, 6, 6},
    {ENOMEM, 8, 8},
    {EAGAIN, 33, 33},
    {EWOULDBLOCK, 33, 33},
    {EDEADLK, 33, 33},
    {ENOLCK, 36, 36},
    {EINVAL, 1, 1},
    {ENOSPC, 101, 31},
    {EDQUOT, 101, 31},
    {EFBIG, 101, 31},
};

// Everything else: general failure.
const uint16_t OtherError = 31;

}  // namespace

uint16_t DosErrorFor(int err, ErrorSource source)
{
    for (const ErrorRow& row : ErrorTable)
        if (row.Errno == err) return source == ErrorSource::File ? row.File : row.Lock;
    return OtherError;
}
