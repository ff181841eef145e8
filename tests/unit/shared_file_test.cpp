// The shared record file: open with the header under its lock, the nested
// lock, record addresses and reads, close, on the fake platform.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/fake/FakePlatform.h"
#include "sharefile/RetriedIo.h"
#include "sharefile/SharedFile.h"
#include "tests/unit/PauseScript.h"

namespace {

const char* const Name = "USER.SL2";

// Header: kept word 1234h, RecordSize 10, DataOffset 20, kept bytes
// AA BB CC DD; then bytes 12.. hold their own offset, so that any byte read
// tells where it came from.
std::vector<uint8_t> UserFileBytes(size_t size = 60, uint16_t recordSize = 10, uint32_t dataOffset = 20)
{
    std::vector<uint8_t> b(size);
    // Offsets are kept modulo 256. The files built here are at most 60 bytes long, so each value
    // from byte 12 on is unique.
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i);
    // A file too short for a header keeps plain offsets throughout. The 8-byte file of the last
    // test relies on this.
    if (size >= 12) {
        // Numbers are stored low byte first: a RecordSize of 10 becomes 0A 00, and a DataOffset of
        // 20 becomes 14 00 00 00.
        const uint8_t header[12] = {0x34, 0x12, uint8_t(recordSize), uint8_t(recordSize >> 8),
                                    uint8_t(dataOffset), uint8_t(dataOffset >> 8), uint8_t(dataOffset >> 16),
                                    uint8_t(dataOffset >> 24), 0xAA, 0xBB, 0xCC, 0xDD};
        std::copy(header, header + 12, b.begin());
    }
    return b;
}

// It lives at file scope so that the exit handler in the last test can reach it without capturing
// anything. It outlives each test, so Fresh has to reset it.
SharedFile File;  // the test's own object, as the user file module keeps one

using fixture::ScriptOnePassPauses;

// Each test starts with File named but closed. A test calls ShareOpen itself when the open is what
// it checks, and OpenOk when it needs an open file to begin with.
class SharedFileTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(true); }

    static void Fresh(bool multinode, const std::vector<uint8_t>& bytes = UserFileBytes())
    {
        fake::Reset();
        DetectMultitasker();
        InitSharedFiles();
        SetFileMode(66);
        // Set after InitSharedFiles, which would turn it back to false.
        MultinodeActive = multinode;
        DelayMethod = 2;
        ScriptOnePassPauses(100);
        fake::AddFile(Name, bytes);
        // InitSharedFiles has to run first, because it builds the blank object copied here. The
        // name is assigned afterwards, since this copy overwrites it.
        File = BlankSharedFile;
        PString name;
        PStrAssign(name, Name);
        FileAssign(File.File, name);
        fake::ClearCalls();
    }
    // The log line expected for the 12-byte header region, with action 0 to lock and 1 to release.
    // The handle number is read when this is called, so call it only after the file has been
    // opened.
    static std::string Lock(int action)
    {
        return "lock " + std::to_string(action) + " " + std::to_string(File.File.Handle) + " 0 12";
    }
    static void OpenOk()
    {
        bool opened = false;
        fake::RunResult run = fake::Run([&] { opened = ShareOpen(File); });
        ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
        ASSERT_TRUE(opened);
        // The open takes and releases the header lock itself. Clearing the log here leaves a test
        // only the lock calls it makes.
        fake::ClearCalls();
    }
};

TEST_F(SharedFileTest, InitBuildsTheBlankObject)
{
    fake::Reset();
    fake::SetDosVersion(3, 30);
    // Set to true, like the 5Ah fill below, so that the checks see values InitSharedFiles really
    // wrote and not ones that were right by chance.
    MultinodeActive = true;
    MemFill(&BlankSharedFile, 0x5A, sizeof BlankSharedFile);
    InitSharedFiles();
    EXPECT_EQ(DosVersion.Major, 3);
    EXPECT_EQ(DosVersion.Minor, 30);
    EXPECT_FALSE(MultinodeActive);
    const SharedFile& b = BlankSharedFile;
    EXPECT_EQ(b.File.State, FileClosed);
    EXPECT_EQ(b.File.Handle, 0);
    EXPECT_EQ(b.File.Name[0], 0);
    EXPECT_FALSE(b.IsOpen);
    EXPECT_EQ(b.LockDepth, 0);
    EXPECT_EQ(b.RecordSize, 0);
    EXPECT_EQ(b.DataOffset, 0);
    EXPECT_EQ(b.Reserved, 0);
    for (uint8_t byte : b.Header) EXPECT_EQ(byte, 0);
}

TEST_F(SharedFileTest, OpenReadsTheHeaderUnderItsLock)
{
    File.Reserved = 7;
    // If the open kept this depth, its own lock would pass for a nested one and never reach DOS.
    // The Lock(0) in the expected log shows that the depth is cleared first.
    File.LockDepth = 3;  // left over from an earlier open
    bool opened = false;
    fake::RunResult run = fake::Run([&] { opened = ShareOpen(File); });
    ASSERT_FALSE(run.Exited);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(File.IsOpen);
    EXPECT_EQ(File.LockDepth, 0);
    EXPECT_EQ(File.Reserved, 0);
    EXPECT_EQ(File.RecordSize, 10);
    EXPECT_EQ(File.DataOffset, 20);
    std::vector<uint8_t> header(File.Header, File.Header + 12);
    std::vector<uint8_t> bytes = UserFileBytes();
    EXPECT_EQ(header, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    const std::vector<std::string> expected = {"open USER.SL2", Lock(0), "read USER.SL2 0 12", Lock(1)};
    EXPECT_EQ(fake::Calls(), expected);
    EXPECT_TRUE(fake::ConsoleOutput().empty());
}

// A failed open returns false without ending the run, printing anything or trying the header lock.
TEST_F(SharedFileTest, OpenThatFails)
{
    const struct {
        const char* what;
        bool addFile;
        uint16_t openCode;
    } cases[] = {
        {"missing file", false, 0},
        {"access denied", true, 5},
        {"no handle free", true, 4},
    };
    for (const auto& c : cases) {
        Fresh(true);
        // Resetting the fake again takes away the file that Fresh has just added, while File keeps
        // its name.
        if (!c.addFile) fake::Reset();
        if (c.openCode != 0) fake::FailNext(fake::OpOpen, c.openCode);
        // Both flags start out true, so the checks pass only if ShareOpen really sets IsOpen to
        // false and returns false.
        File.IsOpen = true;
        bool opened = true;
        fake::RunResult run = fake::Run([&] { opened = ShareOpen(File); });
        EXPECT_FALSE(run.Exited) << c.what;
        EXPECT_FALSE(opened) << c.what;
        EXPECT_FALSE(File.IsOpen) << c.what;
        EXPECT_EQ(fake::CountCalls("lock "), 0) << c.what;
        EXPECT_TRUE(fake::ConsoleOutput().empty()) << c.what;
        EXPECT_FALSE(fake::FileExists(Name) && !c.addFile) << c.what;  // not created
    }
}

// A refused header lock is reported after 46 attempts, yet the open still succeeds. The header is
// not read, so RecordSize and DataOffset stay 0, and no release is sent for a lock that was never
// granted.
TEST_F(SharedFileTest, HeaderLockRefusedOnEveryAttempt)
{
    fake::OtherNodeLock(Name, 0, 12);
    bool opened = false;
    fake::RunResult run = fake::Run([&] { opened = ShareOpen(File); });
    ASSERT_FALSE(run.Exited);
    EXPECT_TRUE(opened);
    EXPECT_EQ(fake::ConsoleOutput(), "LOCK Error 33 on file USER.SL2\r\n");
    EXPECT_EQ(fake::CountCalls(Lock(0)), 46);
    EXPECT_EQ(fake::CountCalls("enable"), 46);
    EXPECT_EQ(fake::CountCalls(Lock(1)), 0);
    EXPECT_EQ(fake::CountCalls("read "), 0);
    EXPECT_EQ(File.LockDepth, 0);
    EXPECT_EQ(File.RecordSize, 0);
    EXPECT_EQ(File.DataOffset, 0);

    // Every record read then transfers nothing and succeeds.
    uint8_t buffer[4] = {1, 2, 3, 4};
    run = fake::Run([&] { ReadSharedRecord(File, 1, buffer, sizeof buffer); });
    EXPECT_FALSE(run.Exited);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(SharedFileTest, SingleNodeMakesNoLockCallAndTestsNoVersion)
{
    Fresh(false);
    // With several nodes this version would end the run at the first lock. It is set after Fresh,
    // which stores the fake's version.
    DosVersion = DosVersionRec{2, 11};
    OpenOk();
    std::vector<int16_t> depths;
    fake::RunResult run = fake::Run([&] {
        EXPECT_TRUE(ShareLock(File));
        depths.push_back(File.LockDepth);
        EXPECT_TRUE(ShareLock(File));
        depths.push_back(File.LockDepth);
        ShareUnlock(File);
        depths.push_back(File.LockDepth);
        ShareUnlock(File);
        depths.push_back(File.LockDepth);
        // Closing with a lock still held has to bring the depth back to 0 on a single node too,
        // which gives the last value in the list.
        ShareLock(File);
        ShareClose(File);
        depths.push_back(File.LockDepth);
    });
    EXPECT_FALSE(run.Exited);
    EXPECT_EQ(depths, (std::vector<int16_t>{1, 2, 1, 0, 0}));
    EXPECT_EQ(fake::CountCalls("lock "), 0);
    EXPECT_TRUE(fake::ConsoleOutput().empty());
    EXPECT_FALSE(File.IsOpen);
}

// The depth counts the callers. Only the step from 0 to 1 locks at DOS and only the step from 1 to
// 0 releases, so inner pairs cost no call.
TEST_F(SharedFileTest, NestedLockReachesDosOnlyAtTheOutside)
{
    OpenOk();
    fake::RunResult run = fake::Run([&] {
        EXPECT_TRUE(ShareLock(File));
        EXPECT_EQ(fake::Calls(), std::vector<std::string>{Lock(0)});
        EXPECT_TRUE(ShareLock(File));
        EXPECT_EQ(File.LockDepth, 2);
        ShareUnlock(File);
        EXPECT_EQ(fake::CountCalls("lock "), 1);
        ShareUnlock(File);
        EXPECT_EQ(File.LockDepth, 0);
        ShareUnlock(File);  // at 0: nothing
        EXPECT_EQ(File.LockDepth, 0);
    });
    EXPECT_FALSE(run.Exited);
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{Lock(0), Lock(1)}));
}

TEST_F(SharedFileTest, CloseReleasesADeepLockOnce)
{
    OpenOk();
    fake::RunResult run = fake::Run([&] {
        // Three nested locks are one lock at DOS, so the close must send one release whatever the
        // depth, and send it before closing the handle.
        for (int i = 0; i < 3; ++i) ShareLock(File);
        ShareClose(File);
    });
    EXPECT_FALSE(run.Exited);
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{Lock(0), Lock(1), "close USER.SL2"}));
    EXPECT_EQ(File.LockDepth, 0);
    EXPECT_FALSE(File.IsOpen);
    EXPECT_EQ(fake::OpenHandles(), 0);

    // Closed: a second close does nothing at all.
    fake::ClearCalls();
    ShareClose(File);
    EXPECT_TRUE(fake::Calls().empty());
}

// A release refused on all 46 attempts is reported, but the depth still falls to 0. The close
// therefore doesn't try the release again, and the count stays at 46. The failing close prints
// nothing and leaves the file marked closed.
TEST_F(SharedFileTest, FailedUnlockAndCloseGoOn)
{
    OpenOk();
    fake::FailNext(fake::OpUnlock, 33, -1);
    fake::FailNext(fake::OpClose, 5, 1);
    fake::RunResult run = fake::Run([&] {
        ShareLock(File);
        ShareUnlock(File);
        EXPECT_EQ(File.LockDepth, 0);
        ShareClose(File);
    });
    EXPECT_FALSE(run.Exited);
    EXPECT_EQ(fake::CountCalls(Lock(1)), 46);
    EXPECT_EQ(fake::ConsoleOutput(), "UNLOCK Error 33 on file USER.SL2\r\n");
    EXPECT_FALSE(File.IsOpen);
}

// The depth rises only when the lock is granted. After a false result the caller holds nothing and
// has nothing to release.
TEST_F(SharedFileTest, RefusedLockLeavesTheDepthAtZero)
{
    OpenOk();
    fake::FailNext(fake::OpLock, 33, -1);
    bool locked = true;
    fake::RunResult run = fake::Run([&] { locked = ShareLock(File); });
    EXPECT_FALSE(run.Exited);
    EXPECT_FALSE(locked);
    EXPECT_EQ(File.LockDepth, 0);
    EXPECT_EQ(fake::ConsoleOutput(), "LOCK Error 33 on file USER.SL2\r\n");
}

// The address is (n - 1) * RecordSize + DataOffset, kept to 32 bits: record 3 of size 10 from
// offset 20 is at 2 * 10 + 20 = 40. Record numbers start at 1, but 0 and negative ones are worked
// out the same way and not refused.
TEST_F(SharedFileTest, RecordAddress)
{
    const struct {
        uint16_t recordSize;
        int32_t dataOffset;
        int32_t n;
        int32_t address;
    } cases[] = {
        {10, 20, 1, 20},
        {10, 20, 0, 10},
        {10, 20, 3, 40},
        {256, 256, -1, -256},
        {65535, 0, 2, 65535},                          // RecordSize is unsigned
        {65535, 0, 65538, -1},                         // 65537 * 65535 = 2^32 - 1
        {1000, 0, INT32_MIN, -1000},                   // (2^31 - 1) * 1000 kept to 32 bits
        {65535, INT32_MAX, 2, int32_t(0x8000FFFEu)},   // the sum wraps too
    };
    for (const auto& c : cases) {
        SharedFile f = BlankSharedFile;
        f.RecordSize = c.recordSize;
        f.DataOffset = c.dataOffset;
        EXPECT_EQ(SharedRecordAddress(f, c.n), c.address) << c.recordSize << " " << c.dataOffset << " " << c.n;
    }
}

// The length read is the smaller of RecordSize and the caller's capacity. Record 0 of the normal
// file starts at 20 - 10 = 10 and so takes in the last two header bytes. With a DataOffset of 5
// its address is -5, which is logged unsigned as 4294967291.
TEST_F(SharedFileTest, RecordReads)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t n;
        uint16_t capacity;
        int exitCode;          // -1: returns
        std::string read;      // the logged read of the record ("" for none)
        // How many bytes of the buffer must hold file data. The rest has to keep its fill value,
        // which proves that the capacity was respected.
        size_t bytesFilled;
        std::string output;
    } cases[] = {
        {"record 1 from DataOffset", UserFileBytes(), 1, 16, -1, "read USER.SL2 20 10", 10, ""},
        {"record 4, the last", UserFileBytes(), 4, 16, -1, "read USER.SL2 50 10", 10, ""},
        {"record 0 from DataOffset - RecordSize", UserFileBytes(), 0, 16, -1, "read USER.SL2 10 10", 10, ""},
        {"cut to the caller's buffer", UserFileBytes(), 2, 4, -1, "read USER.SL2 30 4", 4, ""},
        {"RecordSize 0: nothing read", UserFileBytes(60, 0, 20), 1, 16, -1, "", 0, ""},
        {"past the end: 100 after the catch-up", UserFileBytes(), 5, 16, 2, "read USER.SL2 60 10", 0,
         "READ Error 100 on file USER.SL2\r\n"},
        {"record 0 before the start of the file: far past the end, 100", UserFileBytes(60, 10, 5), 0, 16, 2,
         "read USER.SL2 4294967291 10", 0, "READ Error 100 on file USER.SL2\r\n"},
    };
    for (const auto& c : cases) {
        Fresh(true, c.bytes);
        OpenOk();
        std::vector<uint8_t> buffer(16, 0xEE);
        fake::RunResult run = fake::Run([&] { ReadSharedRecord(File, c.n, buffer.data(), c.capacity); });
        EXPECT_EQ(run.Exited, c.exitCode >= 0) << c.what;
        if (run.Exited) {
            EXPECT_EQ(run.Code, c.exitCode) << c.what;
        }
        EXPECT_EQ(fake::ConsoleOutput(), c.output) << c.what;
        EXPECT_EQ(fake::CountCalls("lock "), 0) << c.what;  // a record read takes no lock
        if (c.read.empty()) {
            EXPECT_EQ(fake::CountCalls("read "), 0) << c.what;
        } else {
            // OpenOk emptied the log, so the first entry is the record's own read. Rows that run
            // past the end log the catch-up's calls after it.
            EXPECT_EQ(fake::Calls().front(), c.read) << c.what;
        }
        if (!run.Exited) {
            // Worked out only for reads that returned, whose addresses lie inside the file, so the
            // conversion to an unsigned index is harmless.
            size_t at = SharedRecordAddress(File, c.n);
            for (size_t i = 0; i < buffer.size(); ++i)
                EXPECT_EQ(buffer[i], i < c.bytesFilled ? c.bytes[at + i] : 0xEE) << c.what << " byte " << i;
        }
    }
}

// A fatal end inside the header read: the exit handler closes the file and
// so releases the header lock.
TEST_F(SharedFileTest, ShortHeaderEndsTheRunAndTheHandlerReleasesTheLock)
{
    // Eight bytes can't fill the 12-byte header, so the read comes up short with 100 and ends the
    // run while the lock is held.
    Fresh(true, UserFileBytes(8));
    InstallExitHandler([] {
        // The handler can act only because ShareOpen marks the file open before it reads the
        // header.
        if (File.IsOpen) ShareClose(File);
    });
    fake::RunResult run = fake::Run([&] { ShareOpen(File); });
    EXPECT_TRUE(run.Exited);
    EXPECT_EQ(run.Code, 2);
    EXPECT_EQ(fake::ConsoleOutput(), "READ Error 100 on file USER.SL2\r\n");
    const std::vector<std::string>& calls = fake::Calls();
    // Stops the test on a short log, where size() - 3 would wrap around and index far out of
    // range.
    ASSERT_GE(calls.size(), 4u);
    // The last three entries give the order of the ending: the lock is released, the handle is
    // closed, and only then does the program exit.
    EXPECT_EQ(calls[calls.size() - 3], Lock(1));
    EXPECT_EQ(calls[calls.size() - 2], "close USER.SL2");
    EXPECT_EQ(calls.back(), "exit 2");
    EXPECT_EQ(fake::OpenHandles(), 0);
    EXPECT_FALSE(File.IsOpen);
}

}  // namespace
