// The fake platform itself: the teletype screen, the run and its exits, the
// files with their results and locks, the scripted faults and the clock.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/fake/FakePlatform.h"

namespace {

class FakePlatformTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

// Goes through a C string, so the text ends at its first zero byte.
void Write(const std::string& s) { WriteCStr(s.c_str()); }

PString P(const std::string& s)
{
    PString p;
    PStrAssign(p, s.c_str());
    return p;
}

// Gives a closed record that only has its name; a test must reset or rewrite it before any
// transfer.
FileRec Named(const std::string& name)
{
    FileRec f{};
    FileAssign(f, P(name));
    return f;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// ------------------------------------------------------------------ screen

TEST_F(FakePlatformTest, ControlCodesActAsTheTeletypeDoes)
{
    // Row1 and Row2 hold just the left part of each expected row; the checks pad them with blanks
    // to 80 columns. In the first case the backspace moves the cursor from column 3 to 2, C
    // replaces B, and the cursor ends at 3.
    struct Case {
        std::string Text;
        std::string Row1, Row2;
        int Row, Col;
    } cases[] = {
        {"AB\bC", "AC", "", 1, 3},
        {"\bX", "X", "", 1, 2},              // backspace stops at the left edge
        {"AB\aC", "ABC", "", 1, 4},          // the bell draws nothing
        {"ABC\rX", "XBC", "", 1, 2},
        {"AB\nC", "AB", "  C", 2, 4},        // line feed keeps the column
        {"\x10\x01", "\x10\x01", "", 1, 3},  // other controls are drawn
    };
    for (const Case& c : cases) {
        fake::Reset();
        Write(c.Text);
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(fake::RowText(1), c.Row1 + std::string(80 - c.Row1.size(), ' '));
        EXPECT_EQ(fake::RowText(2), c.Row2 + std::string(80 - c.Row2.size(), ' '));
        EXPECT_EQ(fake::CursorRow(), c.Row);
        EXPECT_EQ(fake::CursorCol(), c.Col);
        // The recorded output keeps the raw bytes, control codes included, whatever they did to
        // the screen.
        EXPECT_EQ(fake::ConsoleOutput(), c.Text);
    }
}

TEST_F(FakePlatformTest, ColumnEightyWrapsAtOnceAndTheBottomScrolls)
{
    // 79 characters leave the cursor on column 80. The next one is drawn there and the cursor
    // moves to row 2 at once, without waiting for another character.
    Write(std::string(79, 'a'));
    EXPECT_EQ(CursorColumn(), 80);
    Write("b");
    EXPECT_EQ(fake::CursorRow(), 2);
    EXPECT_EQ(fake::CursorCol(), 1);
    EXPECT_EQ(fake::CellChar(1, 80), 'b');

    fake::Reset();
    // Puts A to Y on rows 1 to 25. The last row gets no line end, since that would already scroll.
    for (int i = 1; i <= 25; ++i) {
        Write(std::string(1, char('A' + i - 1)));
        if (i < 25) Write("\r\n");
    }
    // Changed just before the scroll, so that the attribute tells the new row (0x17) from the rows
    // moved up (0x07).
    SetBackground(1);
    Write("\r\n");
    EXPECT_EQ(fake::CellChar(1, 1), 'B');
    EXPECT_EQ(fake::CellChar(24, 1), 'Y');
    EXPECT_EQ(fake::RowText(25), std::string(80, ' '));
    EXPECT_EQ(fake::CellAttr(25, 40), 0x17);  // the new line is blank in the current colour
    EXPECT_EQ(fake::CellAttr(24, 40), 0x07);
    EXPECT_EQ(fake::CursorRow(), 25);
}

TEST_F(FakePlatformTest, ColourCallsSetTheAttributeBits)
{
    // The low four bits of an attribute are the foreground, the next three the background and the
    // top bit is blink. Foreground 200 on 0x17 is 16 or more, so blink is set, and 200 mod 16 is
    // 8: 0x98. A background change keeps blink: 4 on 0x8E gives 0xCE.
    struct Case {
        uint8_t Start;
        bool Foreground;
        uint8_t Colour;
        uint8_t Expected;
    } cases[] = {
        {0x07, true, 14, 0x0E},  {0x9E, true, 3, 0x13},    // below 16 clears blink
        {0x17, true, 16 + 14, 0x9E}, {0x17, true, 200, 0x98},  // 16 and above: blink, mod 16
        {0x8E, false, 4, 0xCE},  {0x0E, false, 15, 0x7E},  // background mod 8
    };
    for (const Case& c : cases) {
        fake::SetAttribute(c.Start);
        c.Foreground ? SetForeground(c.Colour) : SetBackground(c.Colour);
        EXPECT_EQ(fake::Attribute(), c.Expected) << int(c.Start) << " " << int(c.Colour);
    }
    // The last case left 0x7E as the current attribute, and the checks below build on that: both
    // the character and the cleared cells must take it.
    Write("x");
    EXPECT_EQ(fake::CellAttr(1, 1), 0x7E);
    ClearScreen();
    EXPECT_EQ(fake::CellChar(1, 1), ' ');
    EXPECT_EQ(fake::CellAttr(25, 80), 0x7E);
    EXPECT_EQ(fake::CursorCol(), 1);
}

TEST_F(FakePlatformTest, ConsoleStartTakesTheScreenColourAtTheCursor)
{
    SetBackground(1);
    // The carriage return puts the cursor back on the x, whose cell has attribute 0x17. Without it
    // the cursor would stand on an untouched cell with 0x07.
    Write("x\r");
    SetBackground(0);
    ConsoleStart();
    EXPECT_EQ(fake::Attribute(), 0x17);
    // SetForeground makes the current attribute 0x12, yet ConsoleStart returns to 0x1F: a colour
    // set through the fake counts as the screen's own, one set through the console calls does not.
    fake::SetAttribute(0x1F);
    SetForeground(2);
    ConsoleStart();
    EXPECT_EQ(fake::Attribute(), 0x1F);
    EXPECT_TRUE(fake::BreakChecking());
}

TEST_F(FakePlatformTest, DumpGivesGlyphsThenAttributes)
{
    SetBackground(1);
    SetForeground(14);
    // The z also ends the hex escape before it, as it is not a hex digit.
    Write("\x10\xB3z");
    std::string dump = fake::Dump();
    std::vector<std::string> lines;
    size_t at = 0;
    // Takes the text in front of each line feed. Afterwards "at" stands behind the last one, so
    // comparing it with the dump's size proves that the dump ends in a line feed.
    for (size_t nl; (nl = dump.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(dump.substr(at, nl - at));
    ASSERT_EQ(at, dump.size());
    // 25 rows of characters, then 25 rows of attributes.
    ASSERT_EQ(lines.size(), 50u);
    // Bytes 0x10 and 0xB3 come out as the Unicode forms of their code page 437 glyphs.
    EXPECT_EQ(lines[0], "\u25BA\u2502z" + std::string(77, ' '));
    EXPECT_EQ(lines[24], std::string(80, ' '));
    // Two hex digits per cell: three cells of 0x1E and 77 of 0x07 make 160 characters.
    EXPECT_EQ(lines[25], "1E1E1E" + [] {
        std::string s;
        for (int i = 0; i < 77; ++i) s += "07";
        return s;
    }());
    EXPECT_EQ(lines[49].size(), 160u);
}

// -------------------------------------------------------- run, exit, keys

std::string Order;
void HandlerA() { Order += "A"; }
// Writes to the console as well, so that a test can see whether the handlers come before the
// runtime error line.
void HandlerB()
{
    Order += "B";
    WriteCStr("bye");
}

TEST_F(FakePlatformTest, ExitRunsHandlersLastFirstThenLogs)
{
    Order.clear();
    fake::RunResult r = fake::Run([] {
        InstallExitHandler(HandlerA);
        InstallExitHandler(HandlerB);
        DosExit(7);
    });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 7);
    EXPECT_EQ(Order, "BA");
    // The exit is the only entry: neither installing a handler nor running one is logged.
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"exit 7"});

    // Handlers run once: the next exit finds none.
    r = fake::Run([] { DosExit(1); });
    EXPECT_EQ(Order, "BA");

    // A body that simply returns counts as no exit, with code 0.
    r = fake::Run([] { WriteCStr("fine"); });
    EXPECT_FALSE(r.Exited);
    EXPECT_EQ(r.Code, 0);
}

TEST_F(FakePlatformTest, RunErrorWritesItsLineAfterTheHandlers)
{
    fake::RunResult r = fake::Run([] {
        InstallExitHandler(HandlerB);
        RunError(2, "ReadConfig");
    });
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(fake::ConsoleOutput(), "byeRuntime error 002 at ReadConfig.\r\n");
    EXPECT_EQ(fake::CountCalls("exit 2"), 1);

    fake::Reset();
    // A block of exactly 100 bytes is still granted; the request for 101 ends the run with error
    // 203.
    fake::SetMemLimit(100);
    // Declared outside the run, because the run ends inside GetMem and the first block has to be
    // freed afterwards.
    void* block = nullptr;
    r = fake::Run([&] {
        block = GetMem(100);
        EXPECT_EQ(fake::OutstandingBlocks(), 1);
        GetMem(101);
    });
    EXPECT_EQ(r.Code, 203);
    // Compares only the 21 characters up to "at ", so the name of the place stays open.
    EXPECT_EQ(fake::ConsoleOutput().substr(0, 21), "Runtime error 203 at ");
    FreeMem(block, 100);
    EXPECT_EQ(fake::OutstandingBlocks(), 0);
}

TEST_F(FakePlatformTest, BreakEndsTheRunOnlyWhileCheckingIsOn)
{
    // Pressed before the run starts, the break waits for the first console call, which ends the
    // run before the x is drawn.
    fake::PressBreak();
    fake::RunResult r = fake::Run([] { WriteCStr("x"); });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 255);
    EXPECT_EQ(fake::ConsoleOutput(), "");

    fake::Reset();
    fake::PushKeys("k");
    r = fake::Run([] {
        SetBreakCheck(false);
        // With checking off the break does not end anything. It becomes key code 3 and is read
        // ahead of the k that was queued earlier.
        fake::PressBreak();
        WriteCStr("x");
        EXPECT_EQ(ReadKey(), 3);
        EXPECT_EQ(ReadKey(), 'k');
        SetBreakCheck(true);
        fake::PressBreak();
        ReadKey();
        ADD_FAILURE() << "the break did not end the run";
    });
    EXPECT_EQ(r.Code, 255);
    // The last "key" stands before the exit, so a ReadKey that is cut off by the break is logged
    // too.
    EXPECT_EQ(fake::Calls(),
              (std::vector<std::string>{"break off", "key", "key", "break on", "key", "exit 255"}));
}

TEST_F(FakePlatformTest, KeysComeInOrderThenInputHasEnded)
{
    // The length is given because the string holds a zero byte. That zero and the K are an
    // extended key, which ReadKey hands out in two calls.
    fake::PushKeys(std::string("a\0K", 3));
    EXPECT_EQ(fake::KeysLeft(), 3u);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 'K');
    // The queue is empty now, and ReadKey gives 0 instead of waiting. A 0 alone does not tell this
    // from an extended key; KeysLeft does.
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(fake::KeysLeft(), 0u);
    EXPECT_EQ(fake::CountCalls("key"), 4);
}

// ------------------------------------------------------------------- files

TEST_F(FakePlatformTest, OpenResults)
{
    fake::AddFile("DATA.BIN", Bytes("abc"));
    fake::AddFile("RO.BIN", Bytes("abc"), AttrReadOnly);
    fake::AddDirectory("SUB");
    // The modes are 0x40 for shared access plus 0 to read, 1 to write or 2 for both, so the
    // read-only file opens with 64 only. Result 2 is file not found and 5 is access denied.
    struct Case {
        const char* Name;
        uint8_t Mode;
        uint16_t Result;
    } cases[] = {
        {"data.bin", 66, 0}, {"MISSING", 66, 2}, {"SUB", 64, 5},
        {"RO.BIN", 66, 5},   {"RO.BIN", 65, 5},  {"RO.BIN", 64, 0},
    };
    for (const Case& c : cases) {
        FileRec f = Named(c.Name);
        SetFileMode(c.Mode);
        FileReset(f, 1);
        EXPECT_EQ(IoResult(), c.Result) << c.Name << " " << int(c.Mode);
        EXPECT_EQ(IoResult(), 0);  // fetched once
        EXPECT_EQ(f.State, c.Result == 0 ? FileIsOpen : FileClosed);
        if (f.State == FileIsOpen) FileClose(f);
    }
    EXPECT_EQ(fake::OpenHandles(), 0);
    EXPECT_EQ(fake::FileOpenMode(), 64);
    // Refused opens are logged like the others.
    EXPECT_EQ(fake::CountCalls("open "), 6);
    // The log keeps the name as the caller wrote it, although the lookup ignores case.
    EXPECT_EQ(fake::Calls()[0], "open data.bin");
}

TEST_F(FakePlatformTest, TransfersCountInRecordsAndReadShortPastTheEnd)
{
    FileRec f = Named("Rec.Dat");
    // The record size is 4, so all the counts and positions below are in units of four bytes.
    FileRewrite(f, 4);
    ASSERT_EQ(IoResult(), 0);
    // Handles 0 to 4 are the standard devices of DOS.
    EXPECT_GE(f.Handle, 5);
    // Two records are 8 bytes, so the "cc" at the end of the text is not written.
    FileBlockWrite(f, "aaaabbbbcc", 2);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(FileSize(f), 2);
    FileSeek(f, 1);
    char buf[8] = {};
    // Asks for bytes 4 to 11 when only 4 to 7 exist. The part that exists is delivered along with
    // the short-read result, and the zeros left in the buffer end the string.
    FileBlockRead(f, buf, 2);
    EXPECT_EQ(IoResult(), IoShortRead);
    EXPECT_EQ(std::string(buf), "bbbb");
    EXPECT_EQ(fake::FileBytes("REC.DAT"), Bytes("aaaabbbb"));
    // The log gives position and length in bytes, not in records.
    EXPECT_EQ(fake::Calls().back(), "read Rec.Dat 4 8");
    FileClose(f);
    FileBlockRead(f, buf, 1);
    EXPECT_EQ(IoResult(), IoFileNotOpen);
    FileClose(f);
    EXPECT_EQ(IoResult(), IoFileNotOpen);
}

// The file pointer is 32 bits without a sign: a negative position is far
// past the end, so the seek succeeds and a read there gets nothing.
TEST_F(FakePlatformTest, NegativePositionIsFarPastTheEnd)
{
    fake::AddFile("REC.DAT", Bytes("aaaabbbb"));
    SetFileMode(66);
    // Position -1 is multiplied by the record size before it becomes a byte offset: 4294967295 for
    // size 1, 4294967292 for size 4.
    for (uint16_t unit : {uint16_t(1), uint16_t(4)}) {
        FileRec f = Named("Rec.Dat");
        FileReset(f, unit);
        ASSERT_EQ(IoResult(), 0);
        FileSeek(f, -1);
        EXPECT_EQ(IoResult(), 0) << unit;
        // Filled beforehand to show that the failed read leaves the buffer alone.
        char buf[4] = {'x', 'x', 'x', 'x'};
        FileBlockRead(f, buf, 1);
        EXPECT_EQ(IoResult(), IoShortRead) << unit;
        EXPECT_EQ(buf[0], 'x');
        EXPECT_EQ(fake::Calls().back(), "read Rec.Dat " + std::to_string(uint32_t(0) - uint32_t(unit)) + " " +
                                            std::to_string(unit));
        FileClose(f);
    }
}

TEST_F(FakePlatformTest, HandlesSeeAGrowthBehindThemOnlyAfterWritingPastIt)
{
    fake::AddFile("NODES.SL2", Bytes("0123"));
    SetFileMode(66);
    FileRec old = Named("NODES.SL2");
    FileReset(old, 1);
    // Adds to the file without telling the handle that is already open, which goes on seeing 4
    // bytes.
    fake::GrowBehind("nodes.sl2", Bytes("4567"));
    EXPECT_EQ(FileSize(old), 4);
    char buf[4] = {};
    FileSeek(old, 4);
    FileBlockRead(old, buf, 4);
    EXPECT_EQ(IoResult(), IoShortRead);

    // Opened after the growth, so it sees all 8 bytes. The second half is read through it and then
    // written back through the old handle.
    FileRec fresh = Named("NODES.SL2");
    FileReset(fresh, 1);
    EXPECT_EQ(FileSize(fresh), 8);
    FileSeek(fresh, 4);
    FileBlockRead(fresh, buf, 4);
    EXPECT_EQ(IoResult(), 0);
    FileSeek(old, 4);
    // Writing bytes 4 to 7 moves the old handle's idea of the end to 8, and its read at 4 now
    // works. The bytes written are those already there, so the file's content stays the same.
    FileBlockWrite(old, buf, 4);
    FileSeek(old, 4);
    FileBlockRead(old, buf, 4);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(FileSize(old), 8);
    EXPECT_EQ(fake::FileBytes("NODES.SL2"), Bytes("01234567"));
    EXPECT_EQ(fake::OpenHandles(), 2);
}

TEST_F(FakePlatformTest, RegionLocksBelongToTheirHandleAndAreMandatory)
{
    fake::AddFile("USER.SL2", std::vector<uint8_t>(24, 'u'));
    SetFileMode(66);
    // Two spellings, one file: the locks of one handle must be seen through the other.
    FileRec a = Named("USER.SL2"), b = Named("user.sl2");
    FileReset(a, 1);
    FileReset(b, 1);
    // The first argument is 0 to lock and 1 to unlock; then come the handle, the start and the
    // length. This one covers bytes 0 to 11.
    EXPECT_EQ(DosLockRegion(0, a.Handle, 0, 12), 0);
    EXPECT_EQ(DosLockRegion(0, a.Handle, 4, 4), 0);   // the owner may overlap itself
    // Covers bytes 11 and 12, and the one shared byte is enough for a refusal.
    EXPECT_EQ(DosLockRegion(0, b.Handle, 11, 2), DosLockViolation);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 12, 12), 0);  // adjacent is free

    char buf[12] = {};
    // Bytes 10 to 13 lie half in the region held by a and half in b's own. The whole transfer is
    // refused, and the check after the write shows that not even b's own half was changed.
    FileSeek(b, 10);
    FileBlockRead(b, buf, 4);
    EXPECT_EQ(IoResult(), DosLockViolation);
    FileSeek(b, 10);
    FileBlockWrite(b, "xxxx", 4);
    EXPECT_EQ(IoResult(), DosLockViolation);
    EXPECT_EQ(fake::FileBytes("USER.SL2"), std::vector<uint8_t>(24, 'u'));
    FileSeek(a, 0);
    FileBlockRead(a, buf, 12);
    EXPECT_EQ(IoResult(), 0);

    // An unlock must name the same handle, start and length as the lock.
    EXPECT_EQ(DosLockRegion(1, a.Handle, 0, 11), DosLockViolation);  // not the region held
    EXPECT_EQ(DosLockRegion(1, b.Handle, 0, 12), DosLockViolation);  // not this handle's
    EXPECT_EQ(DosLockRegion(1, a.Handle, 0, 12), 0);
    EXPECT_EQ(DosLockRegion(1, a.Handle, 0, 12), DosLockViolation);  // no longer held
    FileClose(a);  // drops the lock on 4..7
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 12), 0);
    EXPECT_EQ(DosLockRegion(0, 99, 0, 1), DosInvalidHandle);
    EXPECT_EQ(fake::Calls().back(), "lock 0 99 0 1");

    // A lock on bytes 20 to 23 that belongs to none of the test's handles. It is set although b
    // holds 12 to 23, and from then on it stands in b's way as well.
    fake::OtherNodeLock("USER.SL2", 20, 4);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 23, 1), DosLockViolation);
    FileSeek(b, 16);
    // Bytes 16 to 20 touch the foreign lock with their last byte only. The same write goes through
    // once that lock is gone.
    FileBlockWrite(b, "xxxxx", 5);
    EXPECT_EQ(IoResult(), DosLockViolation);
    fake::OtherNodeUnlock("USER.SL2", 20, 4);
    FileSeek(b, 16);
    FileBlockWrite(b, "xxxxx", 5);
    EXPECT_EQ(IoResult(), 0);
}

TEST_F(FakePlatformTest, ScriptedFailuresCountAndDoNothing)
{
    fake::AddFile("A", Bytes("aaaa"));
    fake::AddFile("B", Bytes("bbbb"));
    FileRec a = Named("A"), b = Named("B");
    SetFileMode(66);
    FileReset(a, 1);
    FileReset(b, 1);
    // Arguments are the operation, the result, how many times, and the file, whose name may differ
    // in case. Both failures fit a read of A, but the second waits until the first is used up: 5,
    // 5, 5, then 33, then success.
    fake::FailNext(fake::OpRead, 5, 3, "a");
    fake::FailNext(fake::OpRead, 33, 1);
    std::vector<uint16_t> results;
    char buf[4];
    for (int i = 0; i < 5; ++i) {
        FileSeek(a, 0);
        // Cleared before each read, so that an "a" delivered by a failed read would show.
        buf[0] = 0;
        FileBlockRead(a, buf, 4);
        results.push_back(IoResult());
        if (results.back() != 0) {
            EXPECT_EQ(buf[0], 0);
        }
    }
    EXPECT_EQ(results, (std::vector<uint16_t>{5, 5, 5, 33, 0}));

    // A count of -1 does not run out: all 50 writes fail. It is tied to B, so the write to A still
    // works.
    fake::FailNext(fake::OpWrite, 101, -1, "B");
    for (int i = 0; i < 50; ++i) {
        FileSeek(b, 0);
        FileBlockWrite(b, "zz", 2);
        ASSERT_EQ(IoResult(), IoShortWrite);
    }
    FileBlockWrite(a, "zz", 2);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(fake::FileBytes("B"), Bytes("bbbb"));

    // The refused open takes no handle, and the same record can be opened at the next try.
    fake::FailNext(fake::OpOpen, 5, 1, "A");
    FileRec c = Named("A");
    FileReset(c, 1);
    EXPECT_EQ(IoResult(), 5);
    EXPECT_EQ(fake::OpenHandles(), 2);
    FileReset(c, 1);
    EXPECT_EQ(IoResult(), 0);

    // Without a file name the failure applies to any handle, here first a, then b.
    fake::FailNext(fake::OpLock, 36, 2);
    EXPECT_EQ(DosLockRegion(0, a.Handle, 0, 1), DosSharingBufferOverflow);
    EXPECT_EQ(DosLockRegion(0, b.Handle, 0, 1), DosSharingBufferOverflow);
    EXPECT_EQ(DosLockRegion(0, c.Handle, 0, 1), 0);  // the refused locks took nothing
    // Refused because c now holds the byte, not because of the scripted failures, which are used
    // up.
    EXPECT_EQ(DosLockRegion(0, a.Handle, 0, 1), DosLockViolation);
}

TEST_F(FakePlatformTest, FindFirstHonoursTheAttributes)
{
    fake::AddFile("C:\\BBS\\CONFIG.SL2", std::vector<uint8_t>(6858));
    fake::AddFile("HIDDEN.SYS", {}, AttrHidden | AttrSystem);
    SearchRec s{};
    // Matches without regard to case, while the result holds the name as it was stored.
    EXPECT_EQ(FindFirst(P("c:\\bbs\\config.sl2"), 0, s), 0);
    EXPECT_EQ(s.Size, 6858);
    EXPECT_STREQ(s.Name, "CONFIG.SL2");
    // A bare name does not reach into C:\BBS, even with all attribute bits allowed.
    EXPECT_EQ(FindFirst(P("CONFIG.SL2"), 0x3F, s), DosFileNotFound);
    // The file is both hidden and system, so the mask must contain both bits. A file left out by
    // the mask gives 18, no more files, instead of file not found.
    EXPECT_EQ(FindFirst(P("HIDDEN.SYS"), AttrHidden, s), 18);
    EXPECT_EQ(FindFirst(P("HIDDEN.SYS"), AttrHidden | AttrSystem, s), 0);
    EXPECT_EQ(fake::Calls().front(), "find c:\\bbs\\config.sl2 0");
}

// ------------------------------------------------------------- DOS, clock

TEST_F(FakePlatformTest, MidnightRaisesTheFlagThatOneReaderTakes)
{
    // Timer ticks in a day, 1573040 at about 18.2 a second. Setting one less puts the clock on the
    // last tick before midnight.
    const uint32_t DayTicks = 0x1800B0;
    fake::SetDate(1999, 12, 31);
    fake::SetTicks(DayTicks - 1);
    uint32_t ticks;
    uint8_t flag;
    ReadBiosClock(ticks, flag);
    EXPECT_EQ(ticks, DayTicks - 1);
    EXPECT_EQ(flag, 0);
    // One tick lasts about 55 ms, so 60 ms are sure to cross midnight.
    Delay(60);
    ReadBiosClock(ticks, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ticks, 0u);
    // The first reading took the flag with it, so the second finds 0.
    ReadBiosClock(ticks, flag);
    EXPECT_EQ(flag, 0);
    DosDate d;
    GetDate(d);
    EXPECT_EQ(d.Year, 1999);  // the BIOS reading took the flag: DOS never saw it

    // The same midnight again, but now the DOS calls are the first to look, so the flag reaches
    // them and the date moves on.
    fake::SetTicks(DayTicks - 1);
    Delay(60);
    DosTime t;
    GetTime(t);
    EXPECT_EQ(t.Hour, 0);
    EXPECT_EQ(t.Second, 0);
    GetDate(d);
    EXPECT_EQ(d.Year, 2000);
    EXPECT_EQ(d.Month, 1);
    EXPECT_EQ(d.Day, 1);
    EXPECT_EQ(d.DayOfWeek, 6);  // a Saturday
    GetDate(d);
    EXPECT_EQ(d.Day, 1);  // moved once
}

TEST_F(FakePlatformTest, ClockMovesByReadingsReleasesAndDelays)
{
    DosTime t;
    GetTime(t);
    EXPECT_EQ(t.Hour, 12);
    EXPECT_EQ(t.Minute, 0);
    // By default a clock reading itself moves the time on by 1000 microseconds, which keeps loops
    // that wait for the clock from standing still.
    EXPECT_EQ(fake::ElapsedMicros(), 1000u);
    fake::SetReadStep(0);
    // Each time slice given up is now worth 7 microseconds.
    fake::SetReleaseStep(7);
    Registers r{};
    r.AX = 0x1680;
    Intr(0x2F, r);  // plain DOS does not answer: no time passes
    EXPECT_EQ(r.AX, 0x1680);
    EXPECT_EQ(fake::ElapsedMicros(), 1000u);
    // Interrupt 28 counts as a release even on plain DOS. Interrupt 2F counts only once a handler
    // answers by changing AX, so the two together take the time from 1000 to 1014.
    Intr(0x28, r);
    fake::SetIntrHandler([](uint8_t, Registers& regs) { regs.AX = 0x1600; });
    r.AX = 0x1680;
    Intr(0x2F, r);
    EXPECT_EQ(fake::ElapsedMicros(), 1014u);
    Delay(3);
    EXPECT_EQ(fake::ElapsedMicros(), 4014u);

    fake::SetTicks(1000);
    // Scripted readings are used first; after them the counter shows the clock again, still 1000
    // because the read step is 0.
    fake::ScriptTickCounter({5, 6});
    fake::ScriptHundredths({99});
    EXPECT_EQ(ReadTickCounter(), 5u);
    EXPECT_EQ(ReadTickCounter(), 6u);
    EXPECT_EQ(ReadTickCounter(), 1000u);
    GetTime(t);
    EXPECT_EQ(t.Hundredths, 99);
    // Clock readings leave no entry in the log, only interrupts and delays do.
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{"intr 2F AX=1680", "intr 28 AX=1680",
                                                       "intr 2F AX=1680", "delay 3"}));
}

TEST_F(FakePlatformTest, InterruptsAnswerAsPlainDos)
{
    // Calls that nobody answers must return with AX unchanged. The version call gives the major
    // number in AL and the minor in AH, so 0x0005 is 5.0.
    struct Case {
        uint8_t Number;
        uint16_t AxIn, AxOut;
    } cases[] = {
        {0x21, 0x2B01, 0x2BFF}, {0x2F, 0x1600, 0x1600}, {0x21, 0x3000, 0x0005},
        {0x2F, 0x4680, 0x4680}, {0x21, 0xE400, 0xE400}, {0x2F, 0x1680, 0x1680},
        {0x15, 0x1000, 0x1000}, {0x21, 0xEE01, 0xEE01},
    };
    for (const Case& c : cases) {
        Registers r{};
        r.AX = c.AxIn;
        // For the set-date call, 0x2B, CX is the year and DX the month and day. 0x4445 is the year
        // 17477 and 0x53 the month 83, no valid date, so AL comes back as FF and the day is still
        // 22 afterwards.
        r.CX = 0x4445;
        r.DX = 0x5351;
        Intr(c.Number, r);
        EXPECT_EQ(r.AX, c.AxOut) << std::hex << c.AxIn;
        EXPECT_EQ(r.CX, 0x4445);
    }
    EXPECT_EQ(fake::Date().Day, 22);
    fake::SetDosVersion(3, 30);
    uint8_t major, minor;
    DosGetVersion(major, minor);
    EXPECT_EQ(major * 100 + minor, 330);
    Registers r{};
    r.AX = 0x3000;
    Intr(0x21, r);
    // 30 is 0x1E in AH, and 3 is in AL.
    EXPECT_EQ(r.AX, 0x1E03);
    // One call from the table and one from here; DosGetVersion adds none.
    EXPECT_EQ(fake::CountCalls("intr 21 AX=3000"), 2);
}

TEST_F(FakePlatformTest, SetDateChangesTheDateUnlessRefusedOrInvalid)
{
    EXPECT_EQ(fake::Date().DayOfWeek, 2);  // 22 December 2026 is a Tuesday
    ::SetDate(2000, 2, 29);
    // 2000 is a leap year and 2001 is not, so the second call has an invalid date and must leave
    // the first in place.
    EXPECT_EQ(fake::Date().Day, 29);
    ::SetDate(2001, 2, 29);
    EXPECT_EQ(fake::Date().Year, 2000);
    fake::RefuseDateSet(true);
    ::SetDate(2010, 1, 1);
    EXPECT_EQ(fake::Date().Year, 2000);
    // All three calls are logged, the invalid and the refused one included.
    EXPECT_EQ(fake::CountCalls("setdate "), 3);
    EXPECT_EQ(fake::Calls()[1], "setdate 2001 2 29");
}

TEST_F(FakePlatformTest, EnvironmentNamesAreUpperCasedAndCut)
{
    fake::SetEnv("zared", "C:\\BBS\\");
    // 31 is the length at which a name is cut. The lookup below asks with 36 characters, which are
    // cut and upper-cased to this same name.
    fake::SetEnv(std::string(31, 'N'), "long");
    PString v;
    GetEnv("Zared", v);
    EXPECT_TRUE(PStrEquals(v, "C:\\BBS\\"));
    GetEnv((std::string(31, 'n') + "EXTRA").c_str(), v);
    EXPECT_TRUE(PStrEquals(v, "long"));
    // A name that is not set gives an empty string, replacing the text of the lookup before.
    GetEnv("NONE", v);
    EXPECT_EQ(v.Len, 0);
    // The log keeps the spelling of the caller, not the upper-cased form.
    EXPECT_EQ(fake::Calls()[0], "getenv Zared");
    EXPECT_EQ(DiskFree(0), 400000000);
    fake::SetDisk(-1, -1);
    EXPECT_EQ(DiskSize(0), -1);
}

}  // namespace
