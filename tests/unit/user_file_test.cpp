/*
 * Opens USER.SL2 on a fake platform through the same start-up and open calls for most tests, then
 * checks where a record is read from and what happens when the read, the open or the header lock
 * fails. OpenAndRead leaves its result in Opened and Buffer, and the tests compare these with the
 * platform's log of calls, its console output and its open handles. CONFIG.SL2 must be added
 * first, as OpenBbsFiles has to succeed before the user file is tried.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bbsdata/Config.h"
#include "bbsdata/UserFile.h"
#include "door/Program.h"
#include "multitask/Multitasker.h"
#include "sharefile/RetriedIo.h"
#include "tests/unit/BbsFixture.h"

namespace {

bool Opened = false;
uint8_t Buffer[UserBufferSize];

// Called inside fake::Run and before any file is opened.
void StartUp()
{
    DetectMultitasker();
    InitSharedFiles();
    InitBbsFiles();
    InitUserFile();
}

// Opens CONFIG.SL2 and USER.SL2 and reads record `n` into Buffer.
fake::RunResult OpenAndRead(int32_t n)
{
    Opened = false;
    // 0xEE marks bytes that no read has touched, so the tests can tell a short or missing read
    // from a full one.
    MemFill(Buffer, 0xEE, sizeof Buffer);
    return fake::Run([n] {
        StartUp();
        // Leaves Opened false, the same as when USER.SL2 itself does not open.
        if (!OpenBbsFiles(OpenConfigFile)) return;
        Opened = OpenUserFile();
        if (Opened) ReadUserRecord(Buffer, n);
    });
}

class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(UserFileTest, RecordAddresses)
{
    const struct {
        int32_t record;
        uint16_t recordSize;
        uint32_t dataOffset;
        const char* read;
    } cases[] = {
        {1, 256, 256, "read USER.SL2 256 256"},
        {5, 256, 512, "read USER.SL2 1536 256"},
        {2, 232, 12, "read USER.SL2 244 232"},
        // Record 0 is the record before record 1.
        {0, 100, 300, "read USER.SL2 200 100"},
        // A record longer than the buffer: only its first 256 bytes are read.
        {2, 400, 400, "read USER.SL2 800 256"},
    };
    // The address is dataOffset + (record - 1) * recordSize: record 5 of 256 bytes from 512 is at
    // 512 + 4 * 256 = 1536, and record 0 of 100 bytes from 300 is at 200. The length is the record
    // size, but at most 256.
    for (const auto& c : cases) {
        // Each case needs its own files and an empty call log, or the count of reads would include
        // earlier cases.
        fake::Reset();
        fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
        std::vector<std::vector<uint8_t>> records;
        for (int i = 0; i < 5; ++i) records.push_back(std::vector<uint8_t>(c.recordSize, uint8_t(i + 1)));
        fake::AddFile("USER.SL2", fixture::UserFile(records, c.recordSize, c.dataOffset));
        auto r = OpenAndRead(c.record);
        EXPECT_FALSE(r.Exited) << c.read << ": " << fake::ConsoleOutput();
        EXPECT_EQ(fake::CountCalls(c.read), 1) << c.read;
    }
}

TEST_F(UserFileTest, ShortRecordKeepsTheRestOfTheBuffer)
{
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
    fake::AddFile("USER.SL2", fixture::UserFile({fixture::User().Bytes(200)}, 200, 12));
    auto r = OpenAndRead(1);
    ASSERT_FALSE(r.Exited);
    // "Ann Example" has 11 characters.
    EXPECT_EQ(Buffer[17], 11) << "the name's length byte was read";
    for (size_t i = 200; i < UserBufferSize; ++i) ASSERT_EQ(Buffer[i], 0xEE) << i;
}

TEST_F(UserFileTest, RecordPastTheEndIsAFatalRead)
{
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
    std::vector<uint8_t> before = fixture::UserFile({fixture::User().Bytes()});
    fake::AddFile("USER.SL2", before);
    // The file holds one record, so record 3 lies past its end.
    auto r = OpenAndRead(3);
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(fake::ConsoleOutput(), "READ Error 100 on file USER.SL2\r\n");
    EXPECT_EQ(fake::OpenHandles(), 1) << "CONFIG.SL2 only: the exit hook closed USER.SL2";
    EXPECT_FALSE(UserFile.IsOpen);
    EXPECT_EQ(fake::FileBytes("USER.SL2"), before);
}

TEST_F(UserFileTest, MissingOrMisnamedFileDoesNotOpen)
{
    fixture::Config cfg;
    // The path has no closing backslash and is joined to the file name as it is, giving
    // C:\SLUSER.SL2, so the file inside C:\SL is not found. A failed open gives no message and
    // does not end the program.
    cfg.DataPath = "C:\\SL";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("C:\\SL\\USER.SL2", fixture::UserFile({fixture::User().Bytes()}));
    auto r = OpenAndRead(1);
    EXPECT_FALSE(r.Exited);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(fake::CountCalls("open C:\\SLUSER.SL2"), 1);
    EXPECT_EQ(fake::ConsoleOutput(), "");
}

TEST_F(UserFileTest, RefusedHeaderLockLeavesAnEmptyRecord)
{
    fixture::Config cfg;
    cfg.NodeCount = 4;
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("USER.SL2", fixture::UserFile({fixture::User().Bytes()}));
    fake::OtherNodeLock("USER.SL2", 0, 12);
    auto r = OpenAndRead(1);
    EXPECT_FALSE(r.Exited) << fake::ConsoleOutput();
    // A refused lock is reported after 46 attempts but is not fatal: the file counts as open with
    // a record size of 0, so the later read brings in no bytes.
    EXPECT_TRUE(Opened);
    EXPECT_EQ(fake::ConsoleOutput(), "LOCK Error 33 on file USER.SL2\r\n");
    EXPECT_EQ(UserFile.RecordSize, 0);
    EXPECT_EQ(UserFile.DataOffset, 0);
    EXPECT_EQ(fake::CountCalls("lock 0"), 46);
    for (size_t i = 0; i < UserBufferSize; ++i) ASSERT_EQ(Buffer[i], 0xEE) << "nothing read, at " << i;
}

TEST_F(UserFileTest, ExitHookReleasesTheHeaderLockAtAFatalEnd)
{
    fixture::Config cfg;
    cfg.NodeCount = 2;
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("USER.SL2", fixture::UserFile({fixture::User().Bytes()}));
    auto r = fake::Run([] {
        StartUp();
        ASSERT_TRUE(OpenBbsFiles(OpenConfigFile));
        ASSERT_TRUE(OpenUserFile());
        fake::ClearCalls();  // the header read at open locks and unlocks once
        ASSERT_TRUE(ShareLock(UserFile));
        // The second lock on a file already held only deepens the nesting; the platform sees no
        // further lock call.
        ASSERT_TRUE(ShareLock(UserFile));
        // Ends the program with both locks held, so the exit hook has to release and close the
        // file. A failed ASSERT above would leave just this lambda, and r.Exited would then be
        // false.
        DosExit(2);
    });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(fake::CountCalls("lock 0"), 1) << "one lock for the nested pair";
    EXPECT_EQ(fake::CountCalls("lock 1"), 1) << "one unlock however deep the nesting";
    EXPECT_EQ(fake::CountCalls("close USER.SL2"), 1);
    EXPECT_FALSE(UserFile.IsOpen);
}

}  // namespace
