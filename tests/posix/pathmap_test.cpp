// DOS paths to host paths: drives, separators, names in any case.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include "HostTestDir.h"
#include "platform/posix/PathMap.h"

namespace {

// Sets up one drive of each kind: C mapped to the test directory, Q unset, R set but empty. The
// pairs in dup and two differ only in case, so they need a case-sensitive file system.
class PathMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* rel : {"Bbs/Data/User.SL2", "dup/a", "dup/A", "two/aB", "two/Ab"}) Dir.Make(rel);
        setenv("NODEGLASS_DRIVE_C", Dir.Path().c_str(), 1);
        unsetenv("NODEGLASS_DRIVE_Q");
        setenv("NODEGLASS_DRIVE_R", "", 1);
    }
    // The environment belongs to the process and would outlive the fixture, leaving C pointing at
    // this test's directory.
    void TearDown() override
    {
        unsetenv("NODEGLASS_DRIVE_C");
        unsetenv("NODEGLASS_DRIVE_R");
    }
    HostTestDir Dir;
};

}  // namespace

TEST_F(PathMap, DrivesSeparatorsAndCase)
{
    const std::string d = Dir.Path();
    struct Case {
        std::string Dos;
        std::string Host;
    };
    // Each component is looked up by itself: the exact name wins, then a match in any case, else
    // it stays as written. For AB both aB and Ab match, and Ab is smaller because 'A' sorts before
    // 'a', so directory order does not matter.
    const Case cases[] = {
        {"C:\\BBS\\DATA\\USER.SL2", d + "/Bbs/Data/User.SL2"},
        {"c:bbs\\data\\user.sl2", d + "/Bbs/Data/User.SL2"},   // drive's current directory is its root
        {"C:\\BBS\\DATA\\CHAT.SL2", d + "/Bbs/Data/CHAT.SL2"}, // a new name stays as written
        {"C:\\NOPE\\DATA\\X", d + "/NOPE/DATA/X"},
        {"C:\\dup\\a", d + "/dup/a"},                          // the exact name first
        {"C:\\DUP\\A", d + "/dup/A"},
        {"C:\\two\\AB", d + "/two/Ab"},                        // else the smallest match
        {"C:", d},
        {"C:\\", d + "/"},
        {"C:\\BBS\\\\DATA\\", d + "/Bbs/Data/"},
        {"C:\\BBS\\..\\bbs\\DATA", d + "/Bbs/../Bbs/Data"},
        {d + "\\BBS/data", d + "/Bbs/Data"},                   // no drive: a host path
        {"", "."},
    };
    for (const Case& c : cases) {
        char out[512];
        ASSERT_TRUE(MapDosPath(c.Dos.c_str(), out, sizeof out)) << c.Dos;
        EXPECT_EQ(std::string(out), c.Host) << c.Dos;
    }
}

TEST_F(PathMap, UnsetDriveAndNoRoomMapToNothing)
{
    char out[512];
    EXPECT_FALSE(MapDosPath("Q:\\BBS\\CONFIG.SL2", out, sizeof out));
    EXPECT_FALSE(MapDosPath("R:CONFIG.SL2", out, sizeof out));  // empty setting
    // The mapped path adds 18 characters to the directory, so 8 bytes of extra room are too few.
    EXPECT_FALSE(MapDosPath("C:\\BBS\\DATA\\USER.SL2", out, Dir.Path().size() + 8));
    // An exact fit: "/Bbs" takes 4 bytes and the closing zero 1.
    EXPECT_TRUE(MapDosPath("C:\\BBS", out, Dir.Path().size() + 5));
    EXPECT_EQ(DriveDirectory('c'), Dir.Path());
    EXPECT_EQ(DriveDirectory('Q'), nullptr);
    EXPECT_EQ(DriveDirectory('1'), nullptr);
}
