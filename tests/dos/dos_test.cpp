// The DOS door in DOSBox, on the real DOS and BIOS services DOSBox gives:
// the golden screens of the terminal tests painted again from video memory,
// the early ends with the screen above their message untouched, the
// countdown's length, multinode without file sharing, and the BBS files
// unchanged by every run.
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "DoorScreens.h"
#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

using namespace doscheck;

using e2e::Mask;
using e2e::Sized;
using e2e::TempDir;
using e2e::Times;

std::string Describe(const dosbox::Result& r)
{
    return "exit code " + std::to_string(r.ExitCode) + ", " + std::to_string(r.Seconds) + " s\n" + r.Dump +
           "DOSBox said:\n" + r.Log;
}

// ---------------------------------------------------------------- golden screens

class GoldenOnDos : public ::testing::TestWithParam<GoldenCase> {};

// The golden screen of the terminal tests, from the same fixture. FILL runs
// first, so that the door starts in memory that is not zero, as on a real
// machine. The countdown ran after the screen, so its row is checked on its
// own. With `garbled`, GARBLE.COM is resident first: every INT 10h gives
// back what its service returns and changes every other general register
// but SP, as some video BIOSes change BP, SI and DI; it counts the calls.
void ExpectGoldenScreen(const GoldenCase& c, bool garbled)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), c.Args));
    const auto files = e2e::DirChecksums(bbs.Path());
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Keys = "x";
    o.Lines = {"FILL", "NODEGLAS"};
    if (garbled) {
        o.Programs = {GARBLE_COM};
        // The door's exit code, before GARBLE's own ends the batch (a
        // redirection makes its file even when the IF is false).
        o.Lines = {"GARBLE > C:\\RUNNER\\GARBLE.TXT", "FILL", "NODEGLAS",
                   "IF ERRORLEVEL 1 ECHO not 0 > C:\\RUNNER\\CODE.TXT", "GARBLE /C C:\\RUNNER\\CALLS.TXT"};
    }
    const LocalNow before = Now();
    const dosbox::Result r = dosbox::Run(o);
    const LocalNow after = Now();
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << Describe(r);
    ExpectGoldenScreen(c, r.Dump, r.CursorRow, r.CursorCol, before, after);
    EXPECT_EQ(files, e2e::DirChecksums(bbs.Path()));
    if (garbled) {
        EXPECT_EQ(e2e::ReadWholeFile(bbs.File("RUNNER/GARBLE.TXT")), "GARBLE resident\r\n");
        EXPECT_EQ(e2e::ReadWholeFile(bbs.File("RUNNER/CODE.TXT")), "");
        // The screen and the countdown went through the hook: some
        // fifteen hundred calls.
        EXPECT_GT(std::stoul("0" + dosbox::Counts(e2e::ReadWholeFile(bbs.File("RUNNER/CALLS.TXT")))["calls"]), 1000u);
    }
}

TEST_P(GoldenOnDos, SameScreenCellForCell) { ExpectGoldenScreen(GetParam(), false); }

TEST_P(GoldenOnDos, SameScreenWithEveryRegisterAVideoCallDoesNotReturnChanged)
{
    ExpectGoldenScreen(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    StatusScreen, GoldenOnDos,
    ::testing::ValuesIn(GoldenCases()),
    [](const ::testing::TestParamInfo<GoldenCase>& p) { return std::string(p.param.Name); });

// A name of control bytes, as long as the normal caller's name, goes through
// the BIOS as glyphs: the screen is the normal one but for the name's cells,
// which show the glyphs of ESC, '[', '2', 'J', BEL, BS, LF, CR, 01h, 7Fh, 9Bh.
TEST(StatusScreenOnDos, ControlBytesInANameStayGlyphs)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"user.Name=\\e[2J\\x07\\x08\\x0a\\x0d\\x01\\x7f\\x9b"}));
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Keys = "x";
    o.Lines = {"NODEGLAS"};
    const LocalNow before = Now();
    const dosbox::Result r = dosbox::Run(o);
    const LocalNow after = Now();
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode);
    std::vector<Mask> masks = CheckVariableCells(r.Dump, before, after);
    masks.push_back({CountdownRow, CountdownRow + 1, 0, 80});
    const int nameRow = 4;
    masks.push_back({nameRow, nameRow + 1, 18, 29});
    const std::string shown =
        "Current User    : \xe2\x86\x90[2J\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x99\xe2\x99\xaa"
        "\xe2\x98\xba\xe2\x8c\x82\xc2\xa2 ";
    EXPECT_EQ(shown, RowText(r.Dump, nameRow).substr(0, shown.size()));
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump"));
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, r.Dump, masks)) << Describe(r);
    ExpectCountdown(r.Dump);
}

// Started in another directory, the door finds the BBS through ZARED (set
// in lower case: DOS keeps the name upper-cased) and the data files through
// the DOS path in CONFIG.SL2.
TEST(ProgramOnDos, BbsDirectoryFromZared)
{
    TempDir root;
    const std::string bbs = root.File("SL");
    ASSERT_TRUE(e2e::MakeBbs(bbs, {"config.SystemName=Far Harbour BBS", "config.DataPath=C:\\SL\\"}));
    const auto files = e2e::DirChecksums(bbs);
    dosbox::Options o;
    o.Dir = root.Path();
    o.Keys = "x";
    o.Lines = {"set zared=C:\\SL", "NODEGLAS"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << Describe(r);
    EXPECT_NE(std::string::npos, RowText(r.Dump, 1).find("Far Harbour BBS's Nodeglass Door By Tavromellin")) << Describe(r);
    EXPECT_EQ(0u, RowText(r.Dump, 4).find("Current User    : Marta Quill")) << Describe(r);
    ExpectCountdown(r.Dump);
    EXPECT_EQ(files, e2e::DirChecksums(bbs));
}

// ---------------------------------------------------------------- early ends

// A run whose screen holds earlier output in colour (bright yellow on blue,
// through DOS's console and its ANSI driver, which clears the screen in that
// colour): the door's lines come below it in the colour at the cursor, which
// the door takes up at its start, and nothing else on the screen changes.
class EarlyEndOnDos : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEndOnDos, MessageBelowTheEarlierScreen)
{
    const EarlyEnd& c = GetParam();
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), c.Args));
    const auto files = e2e::DirChecksums(bbs.Path());
    dosbox::Options o;
    o.Dir = bbs.Path();
    if (!c.Setup.empty()) o.Lines.push_back(c.Setup);
    o.Lines.push_back("echo \x1b[1;33;44m\x1b[2Jearlier output");
    o.Lines.push_back("SCRDUMP C:\\RUNNER\\BEFORE.BIN");
    o.Lines.push_back("NODEGLAS");
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(c.Code, r.ExitCode) << Describe(r);
    const std::string before = dosbox::DumpOf(bbs.File("RUNNER/BEFORE.BIN"));
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Padded("earlier output"), RowText(before, 0));
    EXPECT_EQ(Times("1E", 80), RowAttrs(before, 1)) << before;
    const int first = 1, last = first + int(c.Lines.size());
    // Every cell outside the door's lines is as it was before the door ran.
    EXPECT_TRUE(e2e::CompareDumps(before, r.Dump, {{first, last, 0, 80}})) << Describe(r);
    for (int i = 0; i < int(c.Lines.size()); ++i) {
        EXPECT_EQ(Padded(c.Lines[size_t(i)]), RowText(r.Dump, first + i)) << Describe(r);
        EXPECT_EQ(Times("1E", 80), RowAttrs(r.Dump, first + i));
    }
    EXPECT_EQ(last, r.CursorRow);
    EXPECT_EQ(0, r.CursorCol);
    EXPECT_EQ(files, e2e::DirChecksums(bbs.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Program, EarlyEndOnDos,
    ::testing::ValuesIn(EarlyEnds()),
    [](const ::testing::TestParamInfo<EarlyEnd>& p) { return std::string(p.param.Name); });

// The one change the door makes to the BBS files: a node file shorter than
// the node count plus one is grown with empty records; what it held stays.
// (Two nodes on DOSBox's DOS end at the user file's lock, after the growth.)
TEST(BbsFilesOnDos, ShortNodeFileGrowsWithEmptyRecordsOnly)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"config.NodeCount=2", "--node-records", "1", "node0.TotalCalls=90210"}));
    auto files = e2e::DirChecksums(bbs.Path());
    const std::string nodes = e2e::ReadWholeFile(bbs.File("NODES.SL2"));
    ASSERT_EQ(128u, nodes.size());
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Lines = {"NODEGLAS"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(2, r.ExitCode) << Describe(r);
    EXPECT_EQ(nodes + std::string(2 * 128, '\0'), e2e::ReadWholeFile(bbs.File("NODES.SL2")));
    auto after = e2e::DirChecksums(bbs.Path());
    files.erase("NODES.SL2");
    after.erase("NODES.SL2");
    EXPECT_EQ(files, after);
}

// ---------------------------------------------------------------- break checking, keys, the error exit

struct PlatformCase {
    const char* Name;
    std::string Keys;
    const char* Mode;
    int Code;
    bool ThroughHandlers;  // EXITED.TXT written by the exit handler
};

std::ostream& operator<<(std::ostream& out, const PlatformCase& c) { return out << c.Name; }

class PlatformOnDos : public ::testing::TestWithParam<PlatformCase> {};

// The console's break checking, driven by the BIOS's Ctrl-Break interrupt and
// by keys in the BIOS buffer, and the error exit (PLATCHK, a test program on
// the same platform).
TEST_P(PlatformOnDos, ExitCodeAndHandlers)
{
    const PlatformCase& c = GetParam();
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Keys = c.Keys;
    o.Lines = {std::string("PLATCHK ") + c.Mode};
    o.Programs = {dosbox::ProgramCom("PLATCHK")};
    const std::string data(100, 'd');
    std::ofstream(dir.File("DATA.BIN"), std::ios::binary) << data;
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(c.Code, r.ExitCode);
    if (std::string(c.Mode) == "F") {
        // Nothing cut at 20 by the write of no bytes; "abc" at 50.
        EXPECT_EQ(data.substr(0, 50) + "abc" + data.substr(53), e2e::ReadWholeFile(dir.File("DATA.BIN")));
    }
    EXPECT_EQ(c.ThroughHandlers, e2e::FileChecksum(dir.File("EXITED.TXT")) != "missing");
    if (c.Code == 203) {
        EXPECT_EQ(Padded("Runtime error 203 at GetMem."), RowText(r.Dump, 0)) << Describe(r);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Console, PlatformOnDos,
    ::testing::Values(PlatformCase{"ctrl_break_while_on", "", "B", 255, true},
                      PlatformCase{"ctrl_c_key_while_on", "^C", "C", 255, true},
                      PlatformCase{"ctrl_c_key_while_off", "^C", "O", 3, false},
                      PlatformCase{"ctrl_break_key_while_off", "^@", "O", 3, false},
                      PlatformCase{"plain_key_while_off", "q", "O", 'q', false},
                      PlatformCase{"vectors_restored", "", "V", 0, false},
                      PlatformCase{"break_during_the_exit_handlers", "", "E", 7, true},
                      PlatformCase{"no_room_for_a_block", "", "M", 203, true},
                      PlatformCase{"extended_key_as_0_then_scan_code", "", "K", 0x3B, false},
                      PlatformCase{"file_operations", "", "F", 0, false}),
    [](const ::testing::TestParamInfo<PlatformCase>& p) { return std::string(p.param.Name); });

// ---------------------------------------------------------------- screen modes

// Row `row` of a dump of `rows` rows: its characters or its attribute digits.
std::string RowAttrsOf(const std::string& dump, int rows, int row) { return DumpLine(dump, rows + row); }

// A screen of `rows` rows (SCRMODE sets 28 or 50 on DOSBox's VGA) that DOS's
// console fills with `before` lines, then the door with no BBS files: its
// message comes at the cursor's real row, below every earlier line, and at
// the real bottom the whole screen scrolls, as DOS's own lines did.
struct ModeCase {
    const char* Name;
    int Rows;
    int Before;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.Name; }

class ScreenModeOnDos : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScreenModeOnDos, MessageAtTheCursorsRowAndScrollAtTheBottom)
{
    const ModeCase& c = GetParam();
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"--no-config", "--no-user", "--no-nodes"}));
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Programs = {dosbox::ProgramCom("SCRMODE")};
    o.Lines = {"SCRMODE " + std::to_string(c.Rows)};
    std::vector<std::string> shown;  // every line, as a teletype of c.Rows rows keeps them
    for (int i = 1; i <= c.Before; ++i) {
        o.Lines.push_back("echo line " + std::to_string(i));
        shown.push_back("line " + std::to_string(i));
    }
    o.Lines.push_back("NODEGLAS");
    shown.push_back("Could not open CONFIG.SL2");
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << Describe(r);
    ASSERT_EQ(c.Rows, r.Rows) << r.AllRows;
    const int cursor = std::min(int(shown.size()), c.Rows - 1);
    EXPECT_EQ(cursor, r.CursorRow) << r.AllRows;
    EXPECT_EQ(0, r.CursorCol);
    for (int row = 0; row < c.Rows; ++row) {
        const size_t line = shown.size() - size_t(cursor) + size_t(row);
        const std::string want = row < cursor ? Padded(shown[line]) : std::string(80, ' ');
        EXPECT_EQ(want, RowText(r.AllRows, row)) << "row " << row << "\n" << r.AllRows;
        EXPECT_EQ(Times("07", 80), RowAttrsOf(r.AllRows, c.Rows, row)) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Console, ScreenModeOnDos,
                         ::testing::Values(ModeCase{"rows_28_below_row_25", 28, 26}, ModeCase{"rows_50_below_row_25", 50, 48},
                                           ModeCase{"rows_28_at_the_bottom", 28, 40},
                                           ModeCase{"rows_50_at_the_bottom", 50, 60}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.Name); });

// In 50-line mode the status screen is the golden one in its top 25 rows,
// and the clear blanked the rows below them.
TEST(StatusScreenOnDos, GoldenInTheTopRowsOf50)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Keys = "x";
    o.Programs = {dosbox::ProgramCom("SCRMODE")};
    o.Lines = {"SCRMODE 50"};
    for (int i = 1; i <= 60; ++i) o.Lines.push_back("echo older text " + std::to_string(i));
    o.Lines.push_back("NODEGLAS");
    const LocalNow before = Now();
    const dosbox::Result r = dosbox::Run(o);
    const LocalNow after = Now();
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << Describe(r);
    ASSERT_EQ(50, r.Rows);
    std::vector<Mask> masks = CheckVariableCells(r.Dump, before, after);
    masks.push_back({CountdownRow, CountdownRow + 1, 0, 80});
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump"));
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, r.Dump, masks)) << Describe(r);
    ExpectCountdown(r.Dump);
    EXPECT_EQ(CountdownRow, r.CursorRow);
    EXPECT_EQ(61, r.CursorCol);
    for (int row = 25; row < 50; ++row) {
        EXPECT_EQ(std::string(80, ' '), RowText(r.AllRows, row)) << "row " << row << "\n" << r.AllRows;
        EXPECT_EQ(Times("07", 80), RowAttrsOf(r.AllRows, 50, row)) << "row " << row;
    }
}

// On a screen of 132 columns the door's lines still wrap at column 80, and
// the clear blanks the whole width: no older text is left beside the
// status screen (WIDECHK looks at every cell right of column 80).
TEST(StatusScreenOnDos, GoldenOn132ColumnsWithTheWholeWidthCleared)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Keys = "x";
    o.Programs = {dosbox::ProgramCom("SCRMODE"), dosbox::ProgramCom("WIDECHK")};
    o.Lines = {"SCRMODE 132"};
    for (int i = 1; i <= 20; ++i) o.Lines.push_back("echo " + std::string(120, char('a' + i % 26)));
    o.Lines.push_back("WIDECHK C:\\RUNNER\\BEFORE.TXT");
    o.Lines.push_back("NODEGLAS");
    o.Lines.push_back("WIDECHK C:\\RUNNER\\AFTER.TXT");
    const LocalNow before = Now();
    const dosbox::Result r = dosbox::Run(o);
    const LocalNow after = Now();
    ASSERT_TRUE(r.Finished) << Describe(r);
    // The older text reached past column 80 before the door, none after it.
    EXPECT_NE("missing", e2e::FileChecksum(bbs.File("RUNNER/BEFORE.TXT")));
    EXPECT_EQ("missing", e2e::FileChecksum(bbs.File("RUNNER/AFTER.TXT")));
    EXPECT_EQ(0, r.ExitCode) << "1: older text right of column 80, 2: not 132 columns\n" << Describe(r);
    std::vector<Mask> masks = CheckVariableCells(r.Dump, before, after);
    masks.push_back({CountdownRow, CountdownRow + 1, 0, 80});
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump"));
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, r.Dump, masks)) << Describe(r);
    ExpectCountdown(r.Dump);
    EXPECT_EQ(CountdownRow, r.CursorRow);
    EXPECT_EQ(61, r.CursorCol);
}

// The console holds a run of one character back until another character
// comes; before a delay, a key read and the end all of it is on the screen,
// the BIOS's cursor after it (SHOWCHK, on the same platform).
TEST(ConsoleOnDos, WrittenBeforeEveryWait)
{
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {dosbox::ProgramCom("SHOWCHK")};
    o.Lines = {"SHOWCHK"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << "1: before the delay, 2: before the key read, 3: at the end\n" << Describe(r);
    EXPECT_EQ(0u, RowText(r.Dump, 0).find("abxxxyyyc  ")) << Describe(r);
}

// The scripted paint of PAINTCHK (runs across column 80 and up to it,
// controls among runs, controls as glyphs, numbers in widths, break checking
// off and on, scrolls at the bottom line, writes after the console's end):
// the DOS console paints exactly the fake console's screen and leaves the
// cursor where the fake's stands, with and without GARBLE resident.
class PaintOnDos : public ::testing::TestWithParam<bool> {};

TEST_P(PaintOnDos, SameCellsAsTheFakeConsole)
{
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {dosbox::ProgramCom("PAINTCHK")};
    o.Lines = {"PAINTCHK"};
    if (GetParam()) {
        o.Programs.push_back(GARBLE_COM);
        o.Lines = {"GARBLE > C:\\RUNNER\\GARBLE.TXT", "PAINTCHK"};
    }
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << Describe(r);
    if (GetParam()) {
        EXPECT_EQ(e2e::ReadWholeFile(dir.File("RUNNER/GARBLE.TXT")), "GARBLE resident\r\n");
    }
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("console_paint.dump"));
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, r.Dump)) << Describe(r);
    EXPECT_EQ(24, r.CursorRow);  // the script's end: row 25, column 13
    EXPECT_EQ(12, r.CursorCol);
}

INSTANTIATE_TEST_SUITE_P(Console, PaintOnDos, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "garbled" : "plain"; });

// ---------------------------------------------------------------- countdown

// The whole run of the door with two keys waiting, between two stamps of
// the BIOS tick count taken just before and just after it: the countdown's
// 21 waits of 800 ms and the painting of the screen, by the machine's own
// clock, which the door waits on (a loaded host slows the emulated machine,
// not the door's count of its time). The door takes one key; the second is
// still there for the program after it.
TEST(CountdownOnDos, LastsTwentyOneTimes800Milliseconds)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    dosbox::Options o;
    o.Dir = bbs.Path();
    o.Keys = "xy";
    o.Programs = {dosbox::ProgramCom("PLATCHK")};
    o.Lines = {"PLATCHK T1", "NODEGLAS", "PLATCHK T2", "PLATCHK R"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    const std::string start = e2e::ReadWholeFile(bbs.File("T1.TXT"));
    const std::string end = e2e::ReadWholeFile(bbs.File("T2.TXT"));
    ASSERT_FALSE(start.empty());
    ASSERT_FALSE(end.empty());
    long ticks = std::stol(end) - std::stol(start);
    if (ticks < 0) ticks += 0x1800B0;  // midnight between the stamps
    const double length = double(ticks) * 65536.0 / 1193182.0;
    RecordProperty("countdown_seconds", std::to_string(length));
    printf("countdown: %.3f s\n", length);
    EXPECT_NEAR(16.8, length, 0.3);
    ExpectCountdown(r.Dump);
    EXPECT_EQ('y', r.ExitCode);
}

// ---------------------------------------------------------------- start-up

// The start-up code the door uses, in memory left non-zero by FILL: .bss
// cleared, constructors run.
TEST(StartUpOnDos, ClearsBssAndRunsConstructors)
{
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Lines = {"FILL", "STARTCHK"};
    o.Programs = {dosbox::ProgramCom("STARTCHK")};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(0, r.ExitCode) << "1: .bss not zero, 2: no constructor, 3: FILL left no pattern";
}

}  // namespace
