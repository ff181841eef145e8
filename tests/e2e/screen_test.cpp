// The status screen through the real door on a terminal: golden screens for
// a few BBS fixtures, compared cell by cell (characters and colours; a
// space's foreground does not show, and the door may leave a blank from the
// clear in its place), with
// the clock and disk cells masked and their format checked on their own;
// and a caller name full of control bytes that must reach the terminal as
// glyphs only.
//
// UPDATE_GOLDEN=1 rewrites the golden files. E2E_SAVE_RAW=DIR also keeps
// each golden run's raw output as DIR/NAME.ans (UTF-8 glyphs, as the
// terminal got them).
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <time.h>

#include <regex>
#include <string>
#include <vector>

#include "harness/Terminal.h"
#include "harness/Today.h"

namespace {

using e2e::CheckTodayRow;
using e2e::Command;
using e2e::LocalNow;
using e2e::Mask;
using e2e::Sized;
using e2e::TempDir;
using e2e::Now;
using e2e::Times;
using e2e::Terminal;

const char* const Prompt = "Press Any Key To Continue......";
const std::string Triangle = "\xe2\x96\xba";  // code 16 as the terminal draws it

// Starts the door in `bbs` and waits until the whole screen is painted and
// the door waits for the key: the prompt and the separator line below it.
::testing::AssertionResult StartAndPaint(Terminal& t, const TempDir& bbs, bool ansi,
                                         const std::vector<std::pair<std::string, std::string>>& env = {})
{
    Command c;
    c.Argv = {NODEGLASS_BIN};
    c.Cwd = bbs.Path();
    c.Unset = {"ZARED"};
    c.Env = env;
    ::testing::AssertionResult started = t.Start(c);
    if (!started) return started;
    const std::string separator = ansi ? Times(Triangle, 80) : std::string(80, '=');
    ::testing::AssertionResult painted = t.WaitForText(std::string(Prompt) + std::string(25, ' ') + separator);
    if (!painted) return painted;
    return t.WaitForRawInput();
}

// The first screen row (0-based) whose text starts with `prefix`, or -1.
int FindRow(const Terminal& t, const std::string& prefix)
{
    for (int row = 0; row < e2e::ScreenRows; ++row)
        if (t.Row(row).compare(0, prefix.size(), prefix) == 0) return row;
    return -1;
}

std::string Trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The cells that change from run to run: today's day name and date, the
// clock, the three drive figures. Each is checked here for its format and
// against the host's clock and drive; the masks leave them out of the
// golden comparison. The labels around them are compared.
std::vector<Mask> CheckVariableCells(const Terminal& t, const LocalNow& before, const LocalNow& after,
                                     const std::string& dir)
{
    std::vector<Mask> masks;
    const int today = FindRow(t, "Today is ");
    EXPECT_GE(today, 0) << t.Describe();
    if (today >= 0) masks = CheckTodayRow(t.Row(today), today, before, after, 0);

    struct statvfs vfs;
    const bool haveDrive = statvfs(dir.c_str(), &vfs) == 0;
    // The size leaves out the blocks kept back for the superuser.
    const long long size =
        haveDrive ? (long long)((vfs.f_blocks - (vfs.f_bfree - vfs.f_bavail)) * vfs.f_frsize) : -1;
    const long long freeMb = haveDrive ? (long long)((vfs.f_bavail * vfs.f_frsize) >> 20) : -1;
    const long long slackMb = 64;  // other processes write to the drive meanwhile
    const char* const labels[] = {"Harddisk Size      : ", "Megabytes Free     : ", "Megabytes Used     : "};
    long long figures[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        int row = -1;
        for (int r = 0; r < e2e::ScreenRows && row < 0; ++r)
            if (t.Row(r).compare(38, 21, labels[i]) == 0) row = r;
        EXPECT_GE(row, 0) << labels[i] << "\n" << t.Describe();
        if (row < 0) continue;
        const std::string value = Trimmed(t.Row(row).substr(59));
        EXPECT_TRUE(std::regex_match(value, std::regex("[0-9]+"))) << labels[i] << value;
        if (!value.empty() && value.size() < 19) figures[i] = std::stoll(value);
        masks.push_back({row, row + 1, 59, 80});
    }
    EXPECT_NEAR(double(figures[0]), double(size), double(slackMb << 20)) << "drive size in bytes";
    EXPECT_NEAR(double(figures[1]), double(freeMb), double(slackMb)) << "free megabytes";
    EXPECT_NEAR(double(figures[2]), double((size >> 20) - freeMb), double(slackMb + 1)) << "used megabytes";
    return masks;
}

void SaveRaw(const Terminal& t, const std::string& name)
{
    const char* dir = getenv("E2E_SAVE_RAW");
    if (dir != nullptr && *dir != 0) {
        EXPECT_TRUE(t.SaveRaw(std::string(dir) + "/" + name + ".ans"));
    }
}

// One golden case: the BBS made by mkbbs with `args`, its screen compared
// with golden/NAME.dump.
void ExpectGolden(const std::string& name, const std::vector<std::string>& args, bool ansi = true)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), args));
    Terminal t;
    const LocalNow before = Now();
    ASSERT_TRUE(StartAndPaint(t, bbs, ansi));
    const LocalNow after = Now();
    const std::vector<Mask> masks = CheckVariableCells(t, before, after, bbs.Path());
    EXPECT_TRUE(e2e::MatchesGolden(t.Dump(), "status_" + name + ".dump", masks, e2e::Blanks::ForegroundHidden))
        << t.Describe();
    SaveRaw(t, "status_" + name);
}

TEST(StatusScreenOnTerminal, NormalCaller)
{
    ExpectGolden("normal", {});
}

TEST(StatusScreenOnTerminal, AnsiOffAndNothingAvailable)
{
    ExpectGolden("ansi_off", {"config.AnsiMode=false", "config.ColorMode=false", "config.SysopAvailable=false",
                              "node0.Activity=8"},
                 false);
}

// A title and a name that run past column 80, and a location that makes its
// row end exactly in column 80, so that its line end leaves an empty line:
// every line below moves down, and the screen scrolls once at the bottom.
TEST(StatusScreenOnTerminal, LongTexts)
{
    ExpectGolden("long_texts", {
                                   "config.SystemName=" + Sized("The Lighthouse Keepers Own Bulletin Board, ", 56),
                                   "user.Name=" + Sized("Bartholomew Fitzgerald-Montgomery von Hohenlohe III ", 56),
                                   "user.Location=" + Sized("Bridgeport, Connecticut, USA ", 36),
                                   "user.LastSubboard=Sysop Chat",
                               });
}

TEST(StatusScreenOnTerminal, OddValues)
{
    ExpectGolden("odd_values", {
                                   "user.Name=",
                                   "user.Location=",
                                   "user.Calls=-2147483648",
                                   "node0.TotalCalls=0",
                                   "node0.Activity=255",
                                   "user.FileAccess=32767",
                                   "user.SubboardAccess=-1",
                                   "config.LastFileArea=",
                                   "user.PageLength=255",
                                   "user.FirstCallDate=0/0/0",
                                   "--allow-odd-dates",
                                   "user.LastCallDate=255/255/255",
                                   "user.DailyTimeLimit=-32768",
                                   "user.SessionTimeLimit=0",
                                   "user.ExpirationDate=0/0/0",
                                   "user.UploadBytes=2147483647",
                                   "user.DownloadBytes=-1",
                                   "config.Version=32767",
                               });
}

// A user file of 200-byte records: the record ends after PageLength, so the
// later fields (access levels, time limits, expiration, transfer totals)
// show the empty buffer's zeros.
TEST(StatusScreenOnTerminal, RecordShorterThanItsFields)
{
    ExpectGolden("short_record", {"header.RecordSize=200", "header.DataOffset=200"});
}

// 300-byte records, the caller's the second one: it is found at its own
// offset and its first 256 bytes fill the screen.
TEST(StatusScreenOnTerminal, RecordLongerThanTheBuffer)
{
    ExpectGolden("long_record", {"header.RecordSize=300", "header.DataOffset=300", "--users", "3",
                                 "config.CurrentUserRecord=2", "user.Name=Second Of Three"});
}

// The whole run: the screen as the caller last sees it, with the countdown
// line below the last separator.
TEST(StatusScreenOnTerminal, AfterTheCountdown)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Terminal t;
    const LocalNow before = Now();
    ASSERT_TRUE(StartAndPaint(t, bbs, true));
    const LocalNow after = Now();
    const std::vector<Mask> masks = CheckVariableCells(t, before, after, bbs.Path());
    t.Send("x");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(0, t.ExitCode());
    EXPECT_TRUE(e2e::MatchesGolden(t.Dump(), "status_after_countdown.dump", masks, e2e::Blanks::ForegroundHidden)) << t.Describe();
}

// A name of control bytes, as long as the normal caller's name: the screen
// is the normal one except for the glyphs in the name's cells, and the
// terminal got no control from it.
TEST(StatusScreenOnTerminal, ControlBytesInANameStayGlyphs)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"user.Name=\\e[2J\\x07\\x08\\x0a\\x0d\\x01\\x7f\\x9b"}));
    Terminal t;
    const LocalNow before = Now();
    ASSERT_TRUE(StartAndPaint(t, bbs, true));
    const LocalNow after = Now();
    std::vector<Mask> masks = CheckVariableCells(t, before, after, bbs.Path());

    const int nameRow = 4;
    // ESC, '[', '2', 'J', BEL, BS, LF, CR, 01h, 7Fh, 9Bh as code page 437 draws them.
    const std::string shown =
        "Current User    : \xe2\x86\x90[2J\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x99\xe2\x99\xaa"
        "\xe2\x98\xba\xe2\x8c\x82\xc2\xa2 ";
    EXPECT_EQ(t.Row(nameRow).substr(0, shown.size()), shown);
    masks.push_back({nameRow, nameRow + 1, 18, 29});
    // Read, never rewritten here: the normal caller's test owns this golden.
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump"));
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, t.Dump(), masks, e2e::Blanks::ForegroundHidden)) << t.Describe();

    // The raw output: valid UTF-8, no C0 control but ESC, CR and LF, and
    // every ESC starts a CSI sequence; the one clear and the one home are
    // the door's own.
    const std::string& raw = t.Raw();
    size_t clears = 0, homes = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20) {
            ASSERT_TRUE(c == 0x1b || c == '\r' || c == '\n') << "byte " << int(c) << " at " << i;
        }
        if (c == 0x1b) {
            ASSERT_LT(i + 1, raw.size());
            ASSERT_EQ(raw[i + 1], '[') << "at " << i;
            if (raw.compare(i, 4, "\x1b[2J") == 0) ++clears;
            if (raw.compare(i, 3, "\x1b[H") == 0) ++homes;
        }
        if (c >= 0x80) {
            const size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
            ASSERT_NE(n, 0u) << "not a UTF-8 lead byte at " << i;
            for (size_t k = 1; k < n; ++k)
                ASSERT_EQ(static_cast<unsigned char>(raw[i + k]) >> 6, 2) << "at " << i + k;
            i += n - 1;
        }
    }
    EXPECT_EQ(clears, 1u);
    EXPECT_EQ(homes, 1u);
}

// A terminal left with a blue background (DOS colour 1) by an earlier
// program: the door selects no background while painting, so the whole
// screen, cleared and painted, is on one and the same background; no row
// falls back to another one halfway through.
// Disabled while the host assumes the terminal's default colours at start:
// its first SGR 0 then drops the inherited background from row 5 on.
TEST(StatusScreenOnTerminal, PaintedOnOneBackground)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Terminal t;
    t.Preload("\x1b[44mleft over\r\n");
    ASSERT_TRUE(StartAndPaint(t, bbs, true));
    EXPECT_FALSE(t.Contains("left over"));
    const e2e::Cell first = t.CellAt(0, 0);
    for (int row = 0; row < e2e::ScreenRows; ++row)
        for (int col = 0; col < e2e::ScreenCols; ++col) {
            const e2e::Cell cell = t.CellAt(row, col);
            ASSERT_TRUE(cell.Bg == first.Bg && cell.DefaultBg == first.DefaultBg)
                << "cell " << row << "," << col << " has background " << cell.Bg
                << (cell.DefaultBg ? " (default)" : "") << ", cell 0,0 " << first.Bg
                << (first.DefaultBg ? " (default)" : "") << "\n"
                << t.Describe();
        }
}

}  // namespace
