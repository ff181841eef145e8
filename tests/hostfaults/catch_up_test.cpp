// Another node cuts USER.SL2 just before the door reads the caller's record
// and grows it back, to the same bytes, while the door catches up the size.
// A handle on the host always sees the file's current size, so the old
// handle already sees the whole file again: the door copies nothing back.
// The other node holds a read lock over the grown part, so that a write
// there would be refused and show; the trace shows every write as well.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include "DoorRun.h"
#include "harness/Terminal.h"

namespace {

uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

TEST(HostCatchUp, FileCutAndGrownAgainIsNotWrittenBack)
{
    e2e::TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"--users", "3", "config.CurrentUserRecord=3", "config.DelayMethod=3"}));
    const std::string path = bbs.File("USER.SL2");
    const std::string whole = e2e::ReadWholeFile(path);
    const uint32_t recordSize = Le(whole, 2, 2), dataOffset = Le(whole, 4, 4);
    const off_t cut = off_t(dataOffset + 2 * recordSize);  // the caller's record, the last one
    ASSERT_EQ(whole.size(), size_t(cut) + recordSize);
    const auto files = e2e::DirChecksums(bbs.Path());

    // The other node: its own open file and a read lock from the cut on.
    int other = open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    struct flock lk = {};
    lk.l_type = F_RDLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = cut;
    lk.l_len = 0;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lk), 0);

    hostfaults::RunOptions o;
    o.Dir = bbs.Path();
    // The second read on USER.SL2 is the caller's record (the first, its
    // header); the second open is the catch-up's fresh handle.
    o.Stop = "read USER.SL2 2;open USER.SL2 2";
    int stops = 0;
    o.AtStop = [&](int index, pid_t) {
        ++stops;
        if (index == 0) {
            ASSERT_EQ(ftruncate(other, cut), 0);
        } else {
            const std::string tail = whole.substr(size_t(cut));
            ASSERT_EQ(pwrite(other, tail.data(), tail.size(), cut), ssize_t(tail.size()));
        }
    };
    const hostfaults::DoorRun r = RunFaultingDoor(o);
    close(other);

    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(r.Hung);
    EXPECT_EQ(r.Code, 0) << r.Out;
    EXPECT_EQ(r.Out.find("Error"), std::string::npos) << r.Out;
    int fstats = 0, userReads = 0;
    for (const auto& t : r.Trace) {
        EXPECT_FALSE(t.Kind == "write" && t.Object == "USER.SL2") << "call " << t.Number;
        fstats += t.Kind == "fstat" && t.Object == "USER.SL2" && t.Fd != -1;
        userReads += t.Kind == "read" && t.Object == "USER.SL2";
    }
    EXPECT_GE(fstats, 3);    // the catch-up ran: both handles' sizes asked
    EXPECT_EQ(userReads, 3);  // header, the short record read, the record again
    EXPECT_NE(r.Out.find("Marta Quill"), std::string::npos);
    EXPECT_EQ(e2e::DirChecksums(bbs.Path()), files);
}

}  // namespace
