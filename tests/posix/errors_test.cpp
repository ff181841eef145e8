// The errno table: the codes the door acts on.
#include <errno.h>
#include <gtest/gtest.h>
#include "platform/posix/DosErrors.h"

TEST(DosErrors, CodesTheDoorActsOn)
{
    struct Case {
        int Errno;
        uint16_t File;
        uint16_t Lock;
    };
    // Only EACCES, ENOSPC and EDQUOT depend on the source: POSIX lets fcntl refuse a contended
    // lock with EACCES as well as EAGAIN, so EACCES gives 33 for Lock but 5 for File.
    const Case cases[] = {
        {ENOENT, 2, 2},     {ENOTDIR, 3, 3}, {EMFILE, 4, 4},  {EACCES, 5, 33}, {EPERM, 5, 5},
        {EROFS, 5, 5},      {EISDIR, 5, 5},  {EBADF, 6, 6},   {EAGAIN, 33, 33}, {ENOLCK, 36, 36},
        {EINVAL, 1, 1},     {ENOSPC, 101, 31}, {EDQUOT, 101, 31}, {EXDEV, 31, 31},
    };
    for (const Case& c : cases) {
        // Every row fails at the same line, so the errno is printed to tell which one.
        EXPECT_EQ(DosErrorFor(c.Errno, ErrorSource::File), c.File) << c.Errno;
        EXPECT_EQ(DosErrorFor(c.Errno, ErrorSource::Lock), c.Lock) << c.Errno;
    }
}
