// Files, region locks and DOS services of the POSIX host, on real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include "HostTestDir.h"
#include "platform/Platform.h"

namespace {

// 66 is 0x42: 0x40 for the sharing mode plus access code 2 in the low bits. ReadDenyNone keeps the
// same sharing bits with access code 0.
const uint8_t ReadWriteDenyNone = 66;
const uint8_t ReadDenyNone = 64;

// Builds the length-limited string the platform calls take, so tests can compose names with
// std::string.
PString P(const std::string& s)
{
    PString p;
    PStrAssign(p, s.c_str());
    return p;
}

// The file mode and the pending I/O result are shared by the whole process, so SetUp puts both
// into a known state. Otherwise a mode or an unfetched error from one test would show up in the
// next.
class HostFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFileMode(ReadWriteDenyNone);
        (void)IoResult();
    }
    // Opens `rel` in the test directory with a transfer unit of 1 byte.
    uint16_t Open(FileRec& f, const std::string& rel, uint8_t mode = ReadWriteDenyNone)
    {
        SetFileMode(mode);
        FileAssign(f, P(Dir.Path() + "/" + rel));
        FileReset(f, 1);
        // The mode only has to hold during FileReset. It is put back before returning, so a
        // read-only Open does not affect files the test opens later.
        SetFileMode(ReadWriteDenyNone);
        return IoResult();
    }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper and
    // the calling test runs on. The size is cast to 16 bits, so `bytes` must stay below 65536.
    void Write(const std::string& rel, const std::string& bytes)
    {
        FileRec f;
        FileAssign(f, P(Dir.Path() + "/" + rel));
        FileRewrite(f, 1);
        ASSERT_EQ(IoResult(), 0);
        FileBlockWrite(f, bytes.data(), uint16_t(bytes.size()));
        ASSERT_EQ(IoResult(), 0);
        FileClose(f);
        ASSERT_EQ(IoResult(), 0);
    }
    // `at` and `count` are in transfer units, which are bytes for files from Open. The seek's
    // result is fetched before the read, so a failed seek returns its own code and `buffer` is not
    // touched.
    uint16_t ReadAt(FileRec& f, int32_t at, char* buffer, uint16_t count)
    {
        FileSeek(f, at);
        uint16_t code = IoResult();
        if (code != 0) return code;
        FileBlockRead(f, buffer, count);
        return IoResult();
    }
    // The counterpart of ReadAt: a failed seek returns its code before anything is written.
    uint16_t WriteAt(FileRec& f, int32_t at, const char* bytes, uint16_t count)
    {
        FileSeek(f, at);
        uint16_t code = IoResult();
        if (code != 0) return code;
        FileBlockWrite(f, bytes, count);
        return IoResult();
    }
    HostTestDir Dir;
};

}  // namespace

TEST_F(HostFiles, OpenResults)
{
    Dir.Make("Sub/Plain.dat");
    Dir.Make("Sub/Locked.dat");
    Dir.Make("Sub/Folder/");
    // The kernel lets root write to a 0444 file. Expecting 5 for every user means the permission
    // bits themselves must decide, not just the result of the host's open.
    chmod((Dir.Path() + "/Sub/Locked.dat").c_str(), 0444);
    struct Case {
        std::string Rel;
        uint8_t Mode;
        uint16_t Code;
    };
    // The codes tell failures apart: 2 for a missing name in an existing directory, 3 for a
    // missing directory, 5 for a folder or a read-only file opened for writing, 12 for an invalid
    // mode.
    const Case cases[] = {
        {"Sub/Plain.dat", ReadWriteDenyNone, 0},
        {"SUB\\PLAIN.DAT", ReadWriteDenyNone, 0},   // any case, backslashes
        {"Sub/Missing.dat", ReadWriteDenyNone, 2},
        {"Nowhere/Plain.dat", ReadWriteDenyNone, 3},
        {"Sub/Folder", ReadWriteDenyNone, 5},
        {"Sub/Folder", ReadDenyNone, 5},
        {"Sub/Locked.dat", ReadWriteDenyNone, 5},   // read-only, whoever we are
        {"Sub/Locked.dat", ReadDenyNone, 0},
        {"Sub/Plain.dat", 0x43, 12},                // no such access code
    };
    for (const Case& c : cases) {
        FileRec f;
        EXPECT_EQ(Open(f, c.Rel, c.Mode), c.Code) << c.Rel << " mode " << int(c.Mode);
        EXPECT_EQ(f.State, c.Code == 0 ? FileIsOpen : FileClosed) << c.Rel;
        // Closing a file that never opened would leave 103 pending, and the check below would fail
        // for each row that expects an error.
        if (f.State == FileIsOpen) FileClose(f);
        EXPECT_EQ(IoResult(), 0);
    }
    FileRec f;
    FileAssign(f, P(Dir.Path() + "/Sub/Locked.dat"));
    // Creating over an existing read-only file is refused as well, instead of emptying it.
    FileRewrite(f, 1);
    EXPECT_EQ(IoResult(), 5);
}

TEST_F(HostFiles, TransfersSizesAndResults)
{
    Write("Data.dat", "0123456789AB");
    FileRec f;
    FileAssign(f, P(Dir.Path() + "/data.DAT"));
    FileReset(f, 4);
    ASSERT_EQ(IoResult(), 0);
    // 12 bytes in units of 4 make 3 records. Seek positions and block counts below use the same
    // unit: record 1 starts at byte 4, and two records from there are the 8 bytes "456789AB".
    EXPECT_EQ(FileSize(f), 3);
    char buffer[9] = "........";
    FileSeek(f, 1);
    FileBlockRead(f, buffer, 2);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(std::string(buffer, 8), "456789AB");
    EXPECT_EQ(IoResult(), 0);  // fetched once, then 0
    FileSeek(f, 2);
    // Only the last record, bytes 8 to 11, is left from position 2. Asking for two is a short read
    // and gives 100.
    FileBlockRead(f, buffer, 2);
    EXPECT_EQ(IoResult(), 100);
    FileSeek(f, 0);
    FileBlockWrite(f, "wxyz", 1);
    EXPECT_EQ(IoResult(), 0);
    FileBlockRead(f, buffer, 0);  // no bytes: success, nothing read
    EXPECT_EQ(IoResult(), 0);
    FileClose(f);
    EXPECT_EQ(IoResult(), 0);

    // Closed: 103 for every operation.
    FileSeek(f, 0);
    EXPECT_EQ(IoResult(), 103);
    FileBlockRead(f, buffer, 1);
    EXPECT_EQ(IoResult(), 103);
    FileBlockWrite(f, buffer, 1);
    EXPECT_EQ(IoResult(), 103);
    // The size of a closed file is 0, the same as for an empty one. Only the I/O result tells them
    // apart.
    EXPECT_EQ(FileSize(f), 0);
    EXPECT_EQ(IoResult(), 103);
    FileClose(f);
    EXPECT_EQ(IoResult(), 103);

    // A create empties the file.
    FileRewrite(f, 1);
    ASSERT_EQ(IoResult(), 0);
    // The name given by FileAssign outlives FileClose, so the rewrite above needs no new
    // assignment.
    EXPECT_EQ(FileSize(f), 0);
    FileClose(f);
}

// The DOS file pointer is 32 bits without a sign: a negative position is far
// past the end, so the seek succeeds and a read there gets nothing.
TEST_F(HostFiles, NegativePositionIsFarPastTheEnd)
{
    Write("Rec.dat", "aaaabbbb");
    // The position is multiplied by the unit: -1 becomes byte -1 or -4, which without a sign is
    // 4294967295 or 4294967292. Both are far beyond the 8 bytes of the file.
    for (uint16_t unit : {uint16_t(1), uint16_t(4)}) {
        FileRec f;
        FileAssign(f, P(Dir.Path() + "/Rec.dat"));
        FileReset(f, unit);
        ASSERT_EQ(IoResult(), 0);
        FileSeek(f, -1);
        EXPECT_EQ(IoResult(), 0) << unit;
        char buf[4] = {'x', 'x', 'x', 'x'};
        FileBlockRead(f, buf, 1);
        EXPECT_EQ(IoResult(), 100) << unit;
        EXPECT_EQ(buf[0], 'x');
        FileClose(f);
    }
}

TEST_F(HostFiles, SizeOfAHugeFileIsClamped)
{
    Dir.Make("Huge.dat");
    // 3000000000 is above INT32_MAX (2147483647) but still fits 32 bits without a sign. Simply cut
    // to a signed 32-bit value it would come out as -1294967296.
    ASSERT_EQ(truncate((Dir.Path() + "/Huge.dat").c_str(), 3000000000LL), 0);
    FileRec f;
    ASSERT_EQ(Open(f, "Huge.dat"), 0);
    EXPECT_EQ(FileSize(f), INT32_MAX);
    FileClose(f);
    SearchRec found;
    EXPECT_EQ(FindFirst(P(Dir.Path() + "/huge.dat"), 0x21, found), 0);
    EXPECT_EQ(found.Size, INT32_MAX);
}

// Two handles in one process compete as two nodes do.
TEST_F(HostFiles, RegionLocksBelongToTheHandleAndAreMandatory)
{
    Write("User.sl2", std::string(64, 'u'));
    FileRec a, b, c;
    ASSERT_EQ(Open(a, "User.sl2"), 0);
    ASSERT_EQ(Open(b, "User.sl2"), 0);
    // The arguments are action (0 locks, 1 unlocks), handle, first byte and length. This locks
    // bytes 0 to 11, so the one-byte request at 11 below still collides, with code 33.
    EXPECT_EQ(DosLockRegion(0, a.Handle, 0, 12), 0);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 12), 33);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 11, 1), 33);

    // Another handle opened and closed on the file leaves the lock in place.
    ASSERT_EQ(Open(c, "User.sl2"), 0);
    // Classic POSIX record locks vanish when the process closes any descriptor of the file. This
    // close would then free the region held by `a`, and the next lock by `b` would succeed.
    FileClose(c);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 12), 33);

    char buffer[8] = "-------";
    // Bytes 8 to 15 are wanted and only 8 to 11 are locked, yet the whole read is refused and not
    // shortened to the free part.
    EXPECT_EQ(ReadAt(b, 8, buffer, 8), 33);  // overlaps the lock: nothing read
    EXPECT_EQ(std::string(buffer), "-------");
    EXPECT_EQ(WriteAt(b, 0, "xx", 2), 33);
    EXPECT_EQ(ReadAt(b, 12, buffer, 4), 0);  // just past it
    EXPECT_EQ(ReadAt(a, 0, buffer, 4), 0);   // the holder itself is not stopped
    EXPECT_EQ(WriteAt(a, 0, "ab", 2), 0);

    EXPECT_EQ(DosLockRegion(1, a.Handle, 0, 12), 0);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 12), 0);
    EXPECT_EQ(WriteAt(a, 0, "xx", 2), 33);
    EXPECT_EQ(DosLockRegion(1, b.Handle, 0, 12), 0);
    EXPECT_EQ(WriteAt(a, 0, "xx", 2), 0);

    EXPECT_EQ(DosLockRegion(2, a.Handle, 0, 12), 1);  // no such action
    EXPECT_EQ(DosLockRegion(0, a.Handle, 0, 0), 0);   // no bytes, nothing locked
    // To POSIX locks a length of 0 means up to the end of the file. Had the empty request by `a`
    // been passed on like that, this lock on all 64 bytes would get 33.
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 64), 0);
    // The handle is copied before the close, so the check does not depend on what FileClose leaves
    // in the record. A closed handle gives 6.
    uint16_t stale = a.Handle;
    FileClose(a);
    EXPECT_EQ(DosLockRegion(0, stale, 0, 12), 6);
    FileClose(b);
}

// A handle that may only read takes a shared lock: reads by others pass,
// writes do not.
TEST_F(HostFiles, ReadOnlyHandleLocksAgainstWriters)
{
    Write("Nodes.sl2", std::string(32, 'n'));
    FileRec reader, other;
    ASSERT_EQ(Open(reader, "Nodes.sl2", ReadDenyNone), 0);
    ASSERT_EQ(Open(other, "Nodes.sl2"), 0);
    // POSIX grants an exclusive record lock only to a descriptor open for writing, so a shared one
    // is what a read-only handle can get.
    EXPECT_EQ(DosLockRegion(0, reader.Handle, 0, 16), 0);
    char buffer[4];
    EXPECT_EQ(ReadAt(other, 0, buffer, 4), 0);
    EXPECT_EQ(WriteAt(other, 0, "zz", 2), 33);
    FileClose(reader);
    FileClose(other);
}

TEST_F(HostFiles, FindFirstAttributes)
{
    Dir.Make("Bbs/Config.sl2");
    Dir.Make("Bbs/.hidden");
    Dir.Make("Bbs/Folder/");
    Dir.Make("Bbs/Frozen.sl2");
    chmod((Dir.Path() + "/Bbs/Frozen.sl2").c_str(), 0444);
    struct Case {
        std::string Rel;
        uint8_t Attr;
        uint16_t Code;
        uint8_t FoundAttr;
        const char* Name;
    };
    // Hidden entries and folders are found only when Attr asks for them (0x02, 0x10), while
    // read-only and archive files need no asking. An entry that exists but is filtered out gives
    // 18, a missing name 2, a missing directory 3. FoundAttr adds up bits: 0x21 is archive 0x20
    // plus read-only 0x01.
    const Case cases[] = {
        {"BBS\\CONFIG.SL2", 0x21, 0, 0x20, "CONFIG.SL2"},
        {"BBS\\CONFIG.SL2", 0x00, 0, 0x20, "CONFIG.SL2"},
        {"BBS\\FROZEN.SL2", 0x21, 0, 0x21, "FROZEN.SL2"},
        {"BBS\\.HIDDEN", 0x21, 18, 0, ""},
        {"BBS\\.HIDDEN", 0x02, 0, 0x22, ".HIDDEN"},
        {"BBS\\FOLDER", 0x21, 18, 0, ""},
        {"BBS\\FOLDER", 0x10, 0, 0x10, "FOLDER"},
        {"BBS\\NOTHERE.SL2", 0x21, 2, 0, ""},
        {"NOBBS\\CONFIG.SL2", 0x21, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SearchRec found = {};
        EXPECT_EQ(FindFirst(P(Dir.Path() + "\\" + c.Rel), c.Attr, found), c.Code) << c.Rel;
        if (c.Code != 0) continue;
        EXPECT_EQ(found.Attr, c.FoundAttr) << c.Rel;
        EXPECT_STREQ(found.Name, c.Name);
        // This holds for the folder row too, although a host directory usually has a size of its
        // own.
        EXPECT_EQ(found.Size, 0);
    }
    SearchRec found;
    unsetenv("NODEGLASS_DRIVE_Q");
    // A drive without a mapping reads as file not found (2), not as path not found (3).
    EXPECT_EQ(FindFirst(P("Q:\\CONFIG.SL2"), 0x21, found), 2);
}

TEST(HostDos, EnvironmentNamesAreUpperCaseAndCut)
{
    const std::string name31 = "NGTEST_ABCDEFGHIJKLMNOPQRSTUVWX";
    ASSERT_EQ(name31.size(), 31u);
    setenv(name31.c_str(), std::string(300, 'v').c_str(), 1);
    setenv("NGTEST_ZARED", "C:\\BBS", 1);
    PString value;
    GetEnv("ngtest_zared", value);
    EXPECT_TRUE(PStrEquals(value, "C:\\BBS"));
    // The 36-character name is cut to its first 31 and so finds the variable set above. Its
    // 300-character value is then cut to the 255 a PString holds.
    GetEnv((name31 + "EXTRA").c_str(), value);
    EXPECT_EQ(value.Len, 255);
    GetEnv("NGTEST_UNSET_NAME", value);
    // `value` still held 255 characters from the call before, so an unset name must actively empty
    // it.
    EXPECT_EQ(value.Len, 0);
    unsetenv(name31.c_str());
    unsetenv("NGTEST_ZARED");
}

TEST(HostDos, DiskFiguresOfMappedDrivesOnly)
{
    EXPECT_GT(DiskSize(0), 0);
    EXPECT_GE(DiskFree(0), 0);
    EXPECT_LE(DiskFree(0), DiskSize(0));
    unsetenv("NODEGLASS_DRIVE_E");
    // Drive 0 is the current one and 1 is A, so 5 is E and 27 lies past Z. -1 marks a drive
    // without figures, which keeps it distinct from a full disk with 0 free.
    EXPECT_EQ(DiskSize(5), -1);
    EXPECT_EQ(DiskFree(5), -1);
    EXPECT_EQ(DiskSize(27), -1);
    setenv("NODEGLASS_DRIVE_E", "/", 1);
    EXPECT_GT(DiskSize(5), 0);
    unsetenv("NODEGLASS_DRIVE_E");
}

// The interrupt services a host does not have read as absent.
TEST(HostMachine, InterruptServicesReadAsAbsent)
{
    struct Case {
        uint8_t Number;
        uint16_t AxIn;
        uint16_t AxOut;
    };
    const Case cases[] = {
        {0x21, 0x2B01, 0x2BFF},  // DESQview check: the set-date call, refused
        {0x2F, 0x1600, 0x1600},  // AL = 00h: no Windows enhanced mode
        {0x2F, 0x16FF, 0x16FF},  // other AL: not that call
        {0x21, 0x3000, 0x0005},  // DOS 5.00: not OS/2
        {0x2F, 0x4680, 0x4680},  // no Windows real or standard mode
        {0x21, 0xE400, 0xE400},  // no DoubleDOS
        {0x2F, 0x1680, 0x1680},  // release unsupported: AL stays 80h
        {0x15, 0x1000, 0x1000},
        {0x28, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        // The other registers get distinct nonzero values, so a service that clears or fills one
        // is noticed. Programs look for answers there, and only AX may change.
        Registers r = {c.AxIn, 0x4445, 0x1234, 0x5351, 0x11, 0x22, 0x33, 0xB0, 0};
        Intr(c.Number, r);
        EXPECT_EQ(r.AX, c.AxOut) << std::hex << int(c.Number) << " " << c.AxIn;
        EXPECT_EQ(r.BX, 0x4445);
        EXPECT_EQ(r.CX, 0x1234);
        EXPECT_EQ(r.DX, 0x5351);
        EXPECT_EQ(r.ES, 0xB0);
    }
}

TEST(HostMachine, ClockServicesAgreeWithTheCalls)
{
    Registers r = {0x0000, 0, 0, 0, 0, 0, 0, 0, 0};
    Intr(0x1A, r);
    uint32_t ticks = (uint32_t(r.CX) << 16) | r.DX;
    // 1573040 is 0x1800B0, the ticks of one day at about 18.2 a second. CX holds the high word and
    // DX the low one.
    EXPECT_LE(ticks, 1573040u);
    EXPECT_LE(RegLo(r.AX), 1);
    DosDate date;
    GetDate(date);
    // All registers are set afresh, so the date fields cannot be leftovers of the clock call.
    r = {0x2A00, 0, 0, 0, 0, 0, 0, 0, 0};
    Intr(0x21, r);
    EXPECT_EQ(r.CX, date.Year);
    EXPECT_EQ(RegHi(r.DX), date.Month);
    EXPECT_EQ(RegLo(r.DX), date.Day);
    EXPECT_EQ(RegLo(r.AX), date.DayOfWeek);
    uint8_t major, minor;
    DosGetVersion(major, minor);
    // The same version as in the table above, where AX comes back as 0x0005: major 5 in AL, minor
    // 0 in AH.
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 0);
}
