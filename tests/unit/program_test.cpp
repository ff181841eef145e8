#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "door/Program.h"
#include "tests/unit/BbsFixture.h"

namespace {

// Index of the first logged call that begins with `prefix`, or -1.
int FirstCall(const std::string& prefix, int from = 0)
{
    const auto& calls = fake::Calls();
    for (size_t i = size_t(from); i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
}

int LastCall(const std::string& prefix)
{
    const auto& calls = fake::Calls();
    for (size_t i = calls.size(); i-- > 0;)
        if (calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(ProgramTest, NormalRun)
{
    fixture::AddBbs();
    fake::PushKeys("xy");
    auto r = fake::Run(DoorMain);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);

    // One key read; the second key stays for the BBS.
    EXPECT_EQ(fake::CountCalls("key"), 1);
    EXPECT_EQ(fake::KeysLeft(), 1u);

    // Every file is closed before the key wait, and nothing is opened after it.
    int key = FirstCall("key");
    EXPECT_EQ(fake::CountCalls("open"), fake::CountCalls("close"));
    EXPECT_LT(LastCall("close"), key);
    EXPECT_EQ(FirstCall("open", key), -1);

    // 21 pauses of 800 ms, all after the key.
    EXPECT_EQ(fake::CountCalls("delay 800"), 21);
    EXPECT_EQ(fake::CountCalls("delay"), 21);
    EXPECT_GT(FirstCall("delay"), key);
    EXPECT_GE(fake::ElapsedMicros(), 16800000u) << "21 x 800 ms on the virtual clock";

    // Break checking off from before the files are opened until just before the end.
    EXPECT_LT(FirstCall("break off"), FirstCall("open"));
    int breakOn = LastCall("break on");
    EXPECT_GT(breakOn, LastCall("delay"));
    EXPECT_GT(breakOn, LastCall("break off"));
    EXPECT_EQ(fake::Calls().back(), "exit 0");

    // The countdown line, at column 1 below the last separator.
    int row = fake::CursorRow();
    std::string line = fake::RowText(row);
    const std::string countdown = " DELAY: 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ";
    EXPECT_EQ(countdown.size(), 61u);
    EXPECT_EQ(line.substr(0, 61), countdown);
    EXPECT_EQ(line.substr(61), std::string(19, ' '));
    EXPECT_EQ(fake::CursorCol(), 62);
    for (int col = 1; col <= 61; ++col) {
        uint8_t expect = col <= 6 ? 0x0E : col <= 8 ? 0x0F : 0x0B;
        EXPECT_EQ(fake::CellAttr(row, col) & 0x0F, expect) << "column " << col;
    }
    // The line above is the last separator line.
    EXPECT_EQ(fake::CellChar(row - 1, 1), 16);
    EXPECT_EQ(fake::CellChar(row - 1, 80), 16);

    // Colours reset to light grey on black.
    EXPECT_EQ(fake::Attribute(), 0x07);
}

// The start alone, as NGCHECK runs it: it returns with both records read and
// the files still open, having shown, painted and waited for nothing; the
// closes then leave nothing open, and DoorMain makes the same calls up to
// its screen.
TEST_F(ProgramTest, StartReturnsWithTheRecordsReadAndTheFilesOpen)
{
    fixture::AddBbs();
    auto r = fake::Run([] {
        DoorStart();
        EXPECT_EQ(fake::OpenHandles(), 3);  // CONFIG.SL2, NODES.SL2, USER.SL2
        CloseDoorFiles();
    });
    EXPECT_FALSE(r.Exited);
    EXPECT_EQ(fake::OpenHandles(), 0);
    EXPECT_EQ(fake::ConsoleOutput(), "");
    EXPECT_EQ(fake::CountCalls("key"), 0);
    EXPECT_EQ(fake::CountCalls("delay"), 0);
    UserRecord user;
    UnpackUserRecord(UserBuffer, user);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user.Name.Chars), user.Name.Len), fixture::User().Name);
    const std::vector<std::string> start = fake::Calls();

    fake::Reset();
    fixture::AddBbs();
    fake::PushKeys("x");
    fake::Run(DoorMain);
    const std::vector<std::string>& full = fake::Calls();
    ASSERT_GE(full.size(), start.size());
    for (size_t i = 0; i < start.size(); ++i) {
        if (start[i].rfind("close", 0) == 0) break;  // the door paints its screen before it closes
        EXPECT_EQ(start[i], full[i]) << i;
    }
}

TEST_F(ProgramTest, FailurePathsShowOneLineAndEndWithZero)
{
    const struct {
        const char* what;
        bool config;
        bool user;
        bool nodes;
    } cases[] = {
        {"no BBS at all", false, false, false},
        {"USER.SL2 missing", true, false, true},
        {"NODES.SL2 missing", true, true, false},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::SetAttribute(0x1E);
        if (c.config) fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
        if (c.user) fake::AddFile("USER.SL2", fixture::UserFile({fixture::User().Bytes()}));
        if (c.nodes) fake::AddFile("NODES.SL2", std::vector<uint8_t>(256, 0));
        auto r = fake::Run(DoorMain);
        ASSERT_TRUE(r.Exited) << c.what;
        EXPECT_EQ(r.Code, 0) << c.what;
        EXPECT_EQ(fake::ConsoleOutput(), "Could not open CONFIG.SL2\r\n") << c.what;
        EXPECT_EQ(fake::CountCalls("key"), 0) << c.what;
        EXPECT_EQ(fake::CountCalls("delay"), 0) << c.what;
        // No colour selected, nothing cleared: the message is in the console's own colour.
        EXPECT_EQ(fake::Attribute(), 0x1E) << c.what;
        EXPECT_EQ(fake::CellAttr(1, 1), 0x1E) << c.what;
        EXPECT_EQ(fake::CursorRow(), 2) << c.what;
        EXPECT_EQ(fake::OpenHandles(), 0) << c.what;
    }
}

TEST_F(ProgramTest, BreakKeyIsJustAKey)
{
    fixture::AddBbs();
    fake::PressBreak();
    auto r = fake::Run(DoorMain);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(fake::CountCalls("delay 800"), 21);
}

TEST_F(ProgramTest, EndedInputDoesNotHang)
{
    fixture::AddBbs();
    auto r = fake::Run(DoorMain);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(fake::CountCalls("key"), 1);
}

TEST_F(ProgramTest, BbsFilesUnchangedByARun)
{
    fixture::AddBbs();
    std::vector<uint8_t> config = fake::FileBytes("CONFIG.SL2");
    std::vector<uint8_t> user = fake::FileBytes("USER.SL2");
    std::vector<uint8_t> nodes = fake::FileBytes("NODES.SL2");
    fake::PushKeys(" ");
    ASSERT_TRUE(fake::Run(DoorMain).Exited);
    EXPECT_EQ(fake::FileBytes("CONFIG.SL2"), config);
    EXPECT_EQ(fake::FileBytes("USER.SL2"), user);
    EXPECT_EQ(fake::FileBytes("NODES.SL2"), nodes);
    EXPECT_EQ(fake::CountCalls("write"), 0);
}

}  // namespace
