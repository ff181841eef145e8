// Region locks with bounded retries, retried transfers, the size catch-up and
// the reports, on the fake platform.
//
// Pauses are counted by their releases: the tick counter is scripted so that
// every pause takes exactly one pass, that is one EnableInterrupts.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/fake/FakePlatform.h"
#include "sharefile/RetriedIo.h"
#include "sharefile/SharedFile.h"
#include "tests/unit/PauseScript.h"

namespace {

// The expected call logs and error lines below spell this name out literally, so a change here has
// to be made in those strings too.
const char* const Name = "USER.SL2";

// Test bytes that step by 7 modulo 256, so Pattern(100, 1) starts 1, 8, 15. Since 7 is odd, a
// value comes back only after 256 bytes, and a transfer that lands a few bytes off shows up in a
// comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

using fixture::ScriptOnePassPauses;

// Counts pauses by the logged "enable" calls. This equals the number of pauses only while the tick
// script from Fresh is in force, because a longer pause would log several.
int Pauses() { return fake::CountCalls("enable"); }

// One planned run of failures: the next Times calls of Op fail with Code. A Times of -1 makes the
// operation fail on each call, which the rows that use up the whole retry limit rely on.
struct Script {
    fake::Op Op;
    uint16_t Code;
    int Times;
};

// Gives each test an open 100-byte file and an empty call log. The table tests call Fresh again
// for each row, so no scripted failure, lock or grown file carries over from the row before.
class RetriedIoTest : public ::testing::Test {
protected:
    FileRec F;
    // The file's contents at the moment F was opened. Tests take the expected bytes from here, not
    // from the fake, so an unwanted write is noticed.
    std::vector<uint8_t> Original;

    void SetUp() override { Fresh(Pattern(100, 1)); }

    // Rebuilds the whole state: the fake first, then the module globals, then the file and its
    // handle. It returns void because gtest's ASSERT macros need that.
    void Fresh(const std::vector<uint8_t>& bytes)
    {
        fake::Reset();
        DetectMultitasker();
        InitSharedFiles();
        SetFileMode(66);
        // Has to follow InitSharedFiles, which sets this flag to false. Left false, LockRegion
        // would make no lock call and the attempt counts would be 0.
        MultinodeActive = true;
        DelayMethod = 2;
        ScriptOnePassPauses(200);
        // The table tests call Fresh(Original), so bytes can be this same vector. Assigning a
        // vector to itself leaves it unchanged, and bytes is still good for AddFile on the next
        // line.
        Original = bytes;
        fake::AddFile(Name, bytes);
        F = FileRec{};
        PString name;
        PStrAssign(name, Name);
        FileAssign(F, name);
        // Opened with a unit of 1, so the positions and counts in the tables and in the logged
        // calls are bytes.
        FileReset(F, 1);
        ASSERT_EQ(IoResult(), 0);
        // Drops the open made just above. Tests that count "open " calls or compare the whole log
        // then see only what the code under test did.
        fake::ClearCalls();
    }

    // Failures of the same operation are used up in the order given: {OpLock, 33, 2} followed by
    // {OpLock, 36, 1} refuses attempts one and two with 33 and gives 36 on the third.
    static void Apply(const std::vector<Script>& scripts)
    {
        for (const Script& s : scripts) fake::FailNext(s.Op, s.Code, s.Times);
    }
};

// LockRegion returns the last code to its caller and prints nothing for a refusal, but ends the
// run with code 2 for an old DOS or a code such as 36. A pause follows each refused attempt, the
// last included: 46 refusals give 46 pauses, while 45 refusals and a grant give 46 attempts and 45
// pauses.
TEST_F(RetriedIoTest, LockRegion)
{
    const std::string OldDos = "DOS 3.3 or higher is required for running multinode systems.\r\n";
    const struct {
        const char* what;
        bool multinode;
        uint8_t major, minor;
        LockAction action;
        std::vector<Script> scripts;
        bool exited;  // with exit code 2
        uint16_t result;
        // Lock and unlock calls are both logged under the word "lock", followed by the number of
        // the action, so one count serves both directions.
        int attempts;
        int pauses;
        std::string output;
    } cases[] = {
        {"single node under DOS 2.11: no call, no version test", false, 2, 11, LockAction::Lock,
         {{fake::OpLock, 33, -1}}, false, 0, 0, 0, ""},
        {"DOS 3.20", true, 3, 20, LockAction::Lock, {}, true, 0, 0, 0, OldDos},
        {"DOS 2.11, unlock", true, 2, 11, LockAction::Unlock, {}, true, 0, 0, 0, OldDos},
        {"DOS 3.30", true, 3, 30, LockAction::Lock, {}, false, 0, 1, 0, ""},
        {"DOS 4.00", true, 4, 0, LockAction::Lock, {}, false, 0, 1, 0, ""},
        {"DOS 3.30, unlock", true, 3, 30, LockAction::Unlock, {}, false, 0, 1, 0, ""},
        {"first attempt 1: no SHARE", true, 5, 0, LockAction::Lock, {{fake::OpLock, 1, 1}}, true, 0, 1, 0,
         "\r\nShare not detected.  Load SHARE.EXE or equivalent.\r\n"},
        {"first attempt 6", true, 5, 0, LockAction::Lock, {{fake::OpLock, 6, 1}}, true, 0, 1, 0,
         "\r\nInvalid file handle\r\n"},
        {"first attempt 36", true, 5, 0, LockAction::Lock, {{fake::OpLock, 36, 1}}, true, 0, 1, 0,
         "\r\nSHARE buffer overflow\r\n"},
        {"unlock, first attempt 1", true, 5, 0, LockAction::Unlock, {{fake::OpUnlock, 1, 1}}, true, 0, 1, 0,
         "\r\nShare not detected.  Load SHARE.EXE or equivalent.\r\n"},
        {"36 after two refusals ends there", true, 5, 0, LockAction::Lock,
         {{fake::OpLock, 33, 2}, {fake::OpLock, 36, 1}}, true, 0, 3, 2, "\r\nSHARE buffer overflow\r\n"},
        {"33 on every attempt: 46 attempts, 46 pauses", true, 5, 0, LockAction::Lock,
         {{fake::OpLock, 33, -1}}, false, 33, 46, 46, ""},
        {"unlock 33 on every attempt", true, 5, 0, LockAction::Unlock, {{fake::OpUnlock, 33, -1}}, false, 33,
         46, 46, ""},
        {"any other code is tried like 33", true, 5, 0, LockAction::Lock, {{fake::OpLock, 5, -1}}, false, 5, 46,
         46, ""},
        {"refused twice, then granted", true, 5, 0, LockAction::Lock, {{fake::OpLock, 33, 2}}, false, 0, 3, 2,
         ""},
        {"refused 45 times, granted at the 46th", true, 5, 0, LockAction::Lock, {{fake::OpLock, 33, 45}},
         false, 0, 46, 45, ""},
    };
    for (const auto& c : cases) {
        Fresh(Original);
        // An unlock names a region this handle holds.
        if (c.action == LockAction::Unlock) {
            // Takes the lock by a direct call, before the row's failures and DOS version are set,
            // so that this preparation can't be refused or end the run. The ClearCalls below then
            // keeps it out of the attempt count.
            ASSERT_EQ(DosLockRegion(0, F.Handle, 0, 12), 0);
        }
        fake::ClearCalls();
        MultinodeActive = c.multinode;
        // Set directly, after Fresh, because InitSharedFiles stores the fake's own version here
        // and would overwrite the row's value.
        DosVersion = DosVersionRec{c.major, c.minor};
        Apply(c.scripts);
        // No row expects 0xFFFF, so a run that returns without storing a result fails the
        // comparison. After an exit the value means nothing and is not looked at.
        uint16_t result = 0xFFFF;
        fake::RunResult run = fake::Run([&] { result = LockRegion(c.action, F.Handle, 0, 12); });
        EXPECT_EQ(run.Exited, c.exited) << c.what;
        if (c.exited) {
            EXPECT_EQ(run.Code, 2) << c.what;
        } else {
            EXPECT_EQ(result, c.result) << c.what;
        }
        std::string line = "lock " + std::to_string(int(c.action)) + " " + std::to_string(F.Handle) + " 0 12";
        // The first count wants the exact action, handle and range. The second takes in any lock
        // call, so together they prove that no other region or direction was tried.
        EXPECT_EQ(fake::CountCalls(line), c.attempts) << c.what;
        EXPECT_EQ(fake::CountCalls("lock "), c.attempts) << c.what;
        EXPECT_EQ(Pauses(), c.pauses) << c.what;
        EXPECT_EQ(fake::ConsoleOutput(), c.output) << c.what;
    }
}

// Codes 5 and 33 are retried up to 121 attempts, and other codes end the run with code 2. A short
// read counts as code 100. If no refusal came before it, the file size is caught up once and the
// read repeated, which is why such rows show 2 reads and no pause.
TEST_F(RetriedIoTest, ReadRetried)
{
    const struct {
        const char* what;
        int32_t position;
        uint16_t count;
        std::vector<Script> scripts;
        int exitCode;  // -1: returns
        // Only calls logged as "read " count here. A refused seek uses up a try and a pause but
        // logs no read, so two refused seeks followed by success give 1 read and 2 pauses.
        int attempts;  // reads of the file
        int pauses;
        std::string output;
    } cases[] = {
        {"granted at once", 10, 20, {}, -1, 1, 0, ""},
        {"the whole file", 0, 100, {}, -1, 1, 0, ""},
        {"denied three times, then granted", 10, 20, {{fake::OpRead, 5, 3}}, -1, 4, 3, ""},
        {"blocked 120 times, granted at the 121st", 10, 20, {{fake::OpRead, 33, 120}}, -1, 121, 120, ""},
        {"blocked (33) on every attempt: 121", 10, 20, {{fake::OpRead, 33, -1}}, 2, 121, 121,
         "READ Error 33 on file USER.SL2\r\n"},
        {"denied (5) on every attempt: 121", 10, 20, {{fake::OpRead, 5, -1}}, 2, 121, 121,
         "READ Error 5 on file USER.SL2\r\n"},
        {"any other code ends it at once", 10, 20, {{fake::OpRead, 6, 1}}, 2, 1, 0,
         "READ Error 6 on file USER.SL2\r\n"},
        {"a refused seek counts like a refused read", 10, 20, {{fake::OpSeek, 33, 2}}, -1, 1, 2, ""},
        {"a seek error ends it before any read", 10, 20, {{fake::OpSeek, 25, 1}}, 2, 0, 0,
         "READ Error 25 on file USER.SL2\r\n"},
        {"partly past the end, nobody grew it: caught up once, then 100", 90, 20, {}, 2, 2, 0,
         "READ Error 100 on file USER.SL2\r\n"},
        {"wholly past the end", 500, 10, {}, 2, 2, 0, "READ Error 100 on file USER.SL2\r\n"},
        {"short after a refusal: no catch-up, reported at once", 90, 20, {{fake::OpRead, 33, 1}}, 2, 2, 1,
         "READ Error 100 on file USER.SL2\r\n"},
        {"the catch-up's own open fails: nothing printed by it", 90, 20, {{fake::OpOpen, 4, 1}}, 2, 2, 0,
         "READ Error 100 on file USER.SL2\r\n"},
    };
    for (const auto& c : cases) {
        Fresh(Original);
        Apply(c.scripts);
        // The value 0xEE does not occur in the 100 bytes of Original (the pattern would first
        // reach it at index 107), so a byte that was never filled in can't pass for file data.
        std::vector<uint8_t> buffer(c.count, 0xEE);
        fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), c.position, c.count); });
        EXPECT_EQ(run.Exited, c.exitCode >= 0) << c.what;
        if (run.Exited) {
            EXPECT_EQ(run.Code, c.exitCode) << c.what;
        }
        EXPECT_EQ(fake::CountCalls("read "), c.attempts) << c.what;
        EXPECT_EQ(Pauses(), c.pauses) << c.what;
        EXPECT_EQ(fake::ConsoleOutput(), c.output) << c.what;
        // The expected bytes may be cut out only for reads that returned. The failing rows reach
        // past byte 100, some starting at 500, and iterators there would lie outside Original.
        if (!run.Exited) {
            std::vector<uint8_t> want(Original.begin() + c.position, Original.begin() + c.position + c.count);
            EXPECT_EQ(buffer, want) << c.what;
        }
        EXPECT_EQ(fake::OpenHandles(), 1) << c.what;  // the catch-up's handle is closed
        // The block used for copying has to be given back on the exit paths as well as on the
        // normal return.
        EXPECT_EQ(fake::OutstandingBlocks(), 0) << c.what;
        // Nobody grew the file in these rows, so even a catch-up that ran must have written
        // nothing.
        EXPECT_EQ(fake::FileBytes(Name), Original) << c.what;
    }
}

// Writes are retried on 5 and 33 like reads, but a short write gives 101 and ends the run at once.
// There is no catch-up, since writing past the end simply grows the file: 30 bytes at 90 make it
// 120 long.
TEST_F(RetriedIoTest, WriteRetried)
{
    const std::vector<uint8_t> data = Pattern(30, 200);
    const struct {
        const char* what;
        int32_t position;
        std::vector<Script> scripts;
        int exitCode;  // -1: returns
        int attempts;
        int pauses;
        std::string output;
    } cases[] = {
        {"written at once", 40, {}, -1, 1, 0, ""},
        {"past the end: the file grows", 90, {}, -1, 1, 0, ""},
        {"blocked twice, then written", 40, {{fake::OpWrite, 33, 2}}, -1, 3, 2, ""},
        {"denied on every attempt: 121", 40, {{fake::OpWrite, 5, -1}}, 2, 121, 121,
         "WRITE Error 5 on file USER.SL2\r\n"},
        {"short (full disk): 101, no retry", 40, {{fake::OpWrite, 101, 1}}, 2, 1, 0,
         "WRITE Error 101 on file USER.SL2\r\n"},
    };
    for (const auto& c : cases) {
        Fresh(Original);
        Apply(c.scripts);
        fake::RunResult run = fake::Run([&] { WriteRetried(F, data.data(), c.position, uint16_t(data.size())); });
        EXPECT_EQ(run.Exited, c.exitCode >= 0) << c.what;
        if (run.Exited) {
            EXPECT_EQ(run.Code, c.exitCode) << c.what;
        }
        EXPECT_EQ(fake::CountCalls("write "), c.attempts) << c.what;
        EXPECT_EQ(Pauses(), c.pauses) << c.what;
        EXPECT_EQ(fake::ConsoleOutput(), c.output) << c.what;
        // A run that ended must leave the file as it was, so the new bytes are laid over the
        // expected contents only when the call returned.
        std::vector<uint8_t> want = Original;
        if (!run.Exited) {
            // At position 90 the expected file grows from 100 to 120 bytes. At position 40 the
            // data ends at 70 and the size stays. The zeros added by resize are all overwritten by
            // the copy.
            if (want.size() < c.position + data.size()) want.resize(c.position + data.size());
            std::copy(data.begin(), data.end(), want.begin() + c.position);
        }
        EXPECT_EQ(fake::FileBytes(Name), want) << c.what;
    }
}

TEST_F(RetriedIoTest, ZeroCountTouchesNothing)
{
    // Even a file that refuses everything.
    Apply({{fake::OpSeek, 25, -1}, {fake::OpRead, 5, -1}, {fake::OpWrite, 5, -1}});
    uint8_t buffer[4] = {9, 9, 9, 9};
    fake::RunResult run = fake::Run([&] {
        ReadRetried(F, buffer, 10, 0);
        // On DOS a write of zero bytes sets the file's size to the current position. Passed on,
        // this call would cut the 100-byte file to 50, so a zero count has to return before the
        // seek.
        WriteRetried(F, buffer, 50, 0);
        WriteRetried(F, buffer, 100, 0);
    });
    EXPECT_FALSE(run.Exited);
    // An empty log shows that neither a seek nor a transfer was tried, so the failures scripted
    // above were never met.
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(fake::FileBytes(Name), Original);
    EXPECT_EQ(buffer[0], 9);
}

// The file grows from 100 to 150 bytes while F still sees 100. Writing the missing 50 bytes back
// through F's handle makes that handle see the new size, and the repeated read of bytes 120 to 149
// then succeeds.
TEST_F(RetriedIoTest, ReadAfterAnotherNodeGrewTheFile)
{
    const std::vector<uint8_t> grown = Pattern(50, 77);
    fake::GrowBehind(Name, grown);
    std::vector<uint8_t> buffer(30);
    fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 120, 30); });
    ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
    // File offset 120 is index 20 of the grown part, which starts at offset 100.
    EXPECT_EQ(buffer, std::vector<uint8_t>(grown.begin() + 20, grown.end()));
    // The order matters: each grown byte is read through the fresh handle before it is written
    // through the old one, and the fresh handle is closed before the caller's read is repeated.
    const std::vector<std::string> expected = {
        "read USER.SL2 120 30",   // short: this handle still sees 100 bytes
        "open USER.SL2",          // a fresh handle sees 150
        "read USER.SL2 100 50",   // the grown part through it
        "write USER.SL2 100 50",  // and back through the old handle
        "close USER.SL2",
        "read USER.SL2 120 30",   // tried once more, not counted as a try
    };
    EXPECT_EQ(fake::Calls(), expected);
    EXPECT_TRUE(fake::ConsoleOutput().empty());
    EXPECT_EQ(fake::OpenHandles(), 1);
    EXPECT_EQ(fake::OutstandingBlocks(), 0);
    std::vector<uint8_t> whole = Original;
    whole.insert(whole.end(), grown.begin(), grown.end());
    EXPECT_EQ(fake::FileBytes(Name), whole);
}

// A transfer count has 16 bits, so a gap of 70000 bytes can't be copied in one piece. The first
// piece takes 65535 bytes from offset 100, and the second takes the other 4465 from offset 65635.
TEST_F(RetriedIoTest, CatchUpOfAGapBeyond16Bits)
{
    const std::vector<uint8_t> grown = Pattern(70000, 3);
    fake::GrowBehind(Name, grown);
    std::vector<uint8_t> buffer(16);
    // Reads the last 16 bytes of the 70100-byte file, which come right only if the final piece was
    // copied to the right offset.
    fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 100 + 69984, 16); });
    ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
    EXPECT_EQ(buffer, std::vector<uint8_t>(grown.end() - 16, grown.end()));
    const std::vector<std::string> expected = {
        "read USER.SL2 70084 16",     "open USER.SL2",
        "read USER.SL2 100 65535",    "write USER.SL2 100 65535",
        "read USER.SL2 65635 4465",   "write USER.SL2 65635 4465",
        "close USER.SL2",             "read USER.SL2 70084 16",
    };
    EXPECT_EQ(fake::Calls(), expected);
    EXPECT_EQ(fake::OutstandingBlocks(), 0);
}

// A gap larger than the block the memory can give is copied in pieces of
// that block's size, each read and written at its own offsets through the
// same two handles, and each retried as a transfer is (a piece refused twice
// with 5 waits two pauses and is tried again).
TEST_F(RetriedIoTest, CatchUpInPiecesOfTheLargestBlock)
{
    const struct {
        const char* what;
        uint32_t limit;  // the largest block the memory gives
        size_t gap;
        // Has the fake refuse the read of the second piece twice with code 5. That read is then
        // logged three times, and two pauses are expected.
        bool refuseSecondPiece;
        std::vector<std::string> copies;  // the catch-up's reads and writes
    } cases[] = {
        {"gap within the block", 25600, 25600, false,
         {"read USER.SL2 100 25600", "write USER.SL2 100 25600"}},
        {"gap past the DOS pool", 25600, 30000, false,
         {"read USER.SL2 100 25600", "write USER.SL2 100 25600", "read USER.SL2 25700 4400",
          "write USER.SL2 25700 4400"}},
        {"three pieces, the second refused twice", 1000, 2500, true,
         {"read USER.SL2 100 1000", "write USER.SL2 100 1000", "read USER.SL2 1100 1000", "read USER.SL2 1100 1000",
          "read USER.SL2 1100 1000", "write USER.SL2 1100 1000", "read USER.SL2 2100 500",
          "write USER.SL2 2100 500"}},
        {"no limit", 0xFFFFFFFFu, 30000, false, {"read USER.SL2 100 30000", "write USER.SL2 100 30000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(Pattern(100, 1));
        fake::SetMemLimit(c.limit);
        const std::vector<uint8_t> grown = Pattern(c.gap, 5);
        fake::GrowBehind(Name, grown);
        // The failures are armed while the first piece is being written, so the next read, that of
        // the second piece, meets them. Armed before the run, they would hit the caller's own
        // read, and a short read after a refusal is reported without any catch-up.
        if (c.refuseSecondPiece)
            fake::WhenCalled("write USER.SL2 100 1000", [] { fake::FailNext(fake::OpRead, 5, 2); });
        std::vector<uint8_t> buffer(16);
        // The last 16 bytes of the grown file: a gap of 2500 gives position 2584, inside the last
        // piece copied.
        const int32_t at = int32_t(100 + c.gap - 16);
        fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), at, 16); });
        ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
        EXPECT_EQ(buffer, std::vector<uint8_t>(grown.end() - 16, grown.end()));
        std::vector<std::string> copies;
        for (const std::string& call : fake::Calls()) {
            const bool transfer = call.rfind("read ", 0) == 0 || call.rfind("write ", 0) == 0;
            // The caller's reads are told from the copies by their count of 16. A new row must
            // therefore not lead to a piece of exactly 16 bytes, or that piece would be dropped
            // from the list.
            const bool callers = call.size() > 3 && call.compare(call.size() - 3, 3, " 16") == 0;
            if (transfer && !callers) copies.push_back(call);
        }
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(Pauses(), c.refuseSecondPiece ? 2 : 0);
        std::vector<uint8_t> whole = Original;
        whole.insert(whole.end(), grown.begin(), grown.end());
        EXPECT_EQ(fake::FileBytes(Name), whole);
        EXPECT_EQ(fake::OutstandingBlocks(), 0);
        EXPECT_EQ(fake::OpenHandles(), 1);
        EXPECT_TRUE(fake::ConsoleOutput().empty());
    }
}

// No room for a block at all: the error exit, before any byte is copied.
TEST_F(RetriedIoTest, CatchUpWithoutRoomForAnyBlockTakesTheErrorExit)
{
    fake::SetMemLimit(0);
    const std::vector<uint8_t> grown = Pattern(50, 9);
    fake::GrowBehind(Name, grown);
    std::vector<uint8_t> buffer(30);
    fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 120, 30); });
    EXPECT_TRUE(run.Exited);
    // Running out of memory ends the run with the runtime error number itself, not with the 2 that
    // a reported file error gives.
    EXPECT_EQ(run.Code, 203);
    EXPECT_EQ(fake::ConsoleOutput(), "Runtime error 203 at GetMem.\r\n");
    EXPECT_EQ(fake::CountCalls("read "), 1);  // the caller's short read only
    EXPECT_EQ(fake::CountCalls("write "), 0);
    std::vector<uint8_t> whole = Original;
    whole.insert(whole.end(), grown.begin(), grown.end());
    EXPECT_EQ(fake::FileBytes(Name), whole);
}

// The catch-up writes only when the old handle still sees less than a fresh
// one: a handle that keeps its old size (as on DOS) gets the grown part
// copied; a file cut and grown again by another node between the door's read
// and the catch-up is seen whole by the old handle already, and nothing is
// written.
TEST_F(RetriedIoTest, CatchUpWritesOnlyWhatTheOldHandleCannotSee)
{
    // Both rows end with these same 150 bytes, and the shorter version is their first 100, so one
    // set of expectations serves both.
    const std::vector<uint8_t> whole = Pattern(150, 1);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 100);
    const struct {
        const char* what;
        std::vector<uint8_t> start;  // the file when the handle is opened
        bool cutAndGrow;             // cut to 100 bytes before the read, whole again at the catch-up
        std::vector<std::string> writes;
    } cases[] = {
        {"grown behind a handle that keeps its old size", cut, false, {"write USER.SL2 100 50"}},
        {"cut before the read, grown again before the fresh handle", whole, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(c.start);
        if (c.cutAndGrow) {
            // The file is cut as the caller's read begins, which makes the read short, and is
            // whole again when the fresh handle opens. Each hook has to act only once: the same
            // read is issued again after the catch-up, and a second cut would make it short too.
            fake::WhenCalled("read USER.SL2 120 30", [&] { fake::AddFile(Name, cut); });
            fake::WhenCalled("open USER.SL2", [&] { fake::AddFile(Name, whole); });
        } else {
            fake::GrowBehind(Name, std::vector<uint8_t>(whole.begin() + 100, whole.end()));
        }
        std::vector<uint8_t> buffer(30);
        fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 120, 30); });
        ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
        EXPECT_EQ(buffer, std::vector<uint8_t>(whole.begin() + 120, whole.end()));
        EXPECT_EQ(fake::CountCalls("open "), 1);  // the catch-up ran
        std::vector<std::string> writes;
        for (const std::string& call : fake::Calls())
            if (call.rfind("write ", 0) == 0) writes.push_back(call);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(fake::FileBytes(Name), whole);
        EXPECT_EQ(fake::OutstandingBlocks(), 0);
    }
}

// A failing size query is treated more strictly than a failing open. The open is passed over and
// the read reports 100, whereas this ends the run at once with the code of the size call, 6,
// printed as three digits.
TEST_F(RetriedIoTest, CatchUpSizeFailureTakesTheErrorExit)
{
    fake::FailNext(fake::OpSize, 6, 1);
    std::vector<uint8_t> buffer(20);
    fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 90, 20); });
    EXPECT_TRUE(run.Exited);
    EXPECT_EQ(run.Code, 6);
    EXPECT_EQ(fake::ConsoleOutput(), "Runtime error 006 at CatchUpFileSize.\r\n");
}

// The read covers bytes 40 to 59 and the foreign lock ends at 49, so an overlap of ten bytes is
// enough to refuse the whole read.
TEST_F(RetriedIoTest, ReadWaitsForAnotherNodesLock)
{
    // The other node holds bytes 0..49 and lets go during the third pause.
    fake::OtherNodeLock(Name, 0, 50);
    int releases = 0;
    fake::SetIntrHandler([&releases](uint8_t n, Registers& r) {
        // Interrupt 28h is the DOS idle call, issued once per pause here. The test on n comes
        // first, so other interrupts don't advance the counter.
        if (n == 0x28 && ++releases == 3) fake::OtherNodeUnlock(Name, 0, 50);
        // This handler replaces the default one, so each interrupt has to be passed on for the
        // rest of the fake to go on working.
        fake::DefaultIntr(n, r);
    });
    std::vector<uint8_t> buffer(20);
    fake::RunResult run = fake::Run([&] { ReadRetried(F, buffer.data(), 40, 20); });
    ASSERT_FALSE(run.Exited) << fake::ConsoleOutput();
    // Three refused reads, each followed by a pause, and a fourth that succeeds because the lock
    // went during the third pause.
    EXPECT_EQ(fake::CountCalls("read "), 4);
    EXPECT_EQ(Pauses(), 3);
    EXPECT_EQ(buffer, std::vector<uint8_t>(Original.begin() + 40, Original.begin() + 60));
}

// LOCK and UNLOCK errors are printed and the caller goes on, while READ and WRITE errors end the
// run with code 2, even for code 0. The code is printed as unsigned, so 65535 does not come out as
// -1.
TEST(ReportFileErrorTest, LinesAndEnds)
{
    const struct {
        FileErrorKind kind;
        uint16_t code;
        bool ends;
        std::string line;
    } cases[] = {
        {FileErrorKind::LOCK, 33, false, "LOCK Error 33 on file C:\\SL\\USER.SL2\r\n"},
        {FileErrorKind::UNLOCK, 65535, false, "UNLOCK Error 65535 on file C:\\SL\\USER.SL2\r\n"},
        {FileErrorKind::READ, 100, true, "READ Error 100 on file C:\\SL\\USER.SL2\r\n"},
        {FileErrorKind::WRITE, 0, true, "WRITE Error 0 on file C:\\SL\\USER.SL2\r\n"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        FileRec f{};
        PString name;
        PStrAssign(name, "C:\\SL\\USER.SL2");
        FileAssign(f, name);
        // Set only after the call has come back, which tells a report that returns from one that
        // ends the run.
        bool returned = false;
        fake::RunResult run = fake::Run([&] {
            ReportFileError(f, c.kind, c.code);
            returned = true;
        });
        EXPECT_EQ(fake::ConsoleOutput(), c.line);
        EXPECT_EQ(returned, !c.ends) << c.line;
        if (c.ends) {
            EXPECT_EQ(run.Code, 2) << c.line;
        }
    }
}

// The name in a FileRec ends at its first zero byte, and a name with no zero at all is cut to 79
// characters.
TEST(FileNameOfTest, UpToTheZeroAndAtMost79)
{
    FileRec f{};
    std::string stored = "NODES.SL2";
    std::copy(stored.begin(), stored.end(), f.Name);
    f.Name[stored.size()] = 0;
    // A character behind the terminator, which would show up in the result if the whole field were
    // copied.
    f.Name[stored.size() + 1] = 'X';
    PString name;
    FileNameOf(f, name);
    // A PString carries its length separately, so the string is built from Len and not by looking
    // for a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Chars), name.Len), stored);

    for (char& ch : f.Name) ch = 'B';  // no terminator at all
    FileNameOf(f, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Chars), name.Len), std::string(79, 'B'));
}

// The minor number is kept as DOS gives it: version 3.30 has minor 30, not 3.
TEST(ReadDosVersionTest, KeepsMajorAndMinor)
{
    fake::Reset();
    fake::SetDosVersion(3, 30);
    ReadDosVersion();
    EXPECT_EQ(DosVersion.Major, 3);
    EXPECT_EQ(DosVersion.Minor, 30);
}

}  // namespace
