/*
 * Paints the status screen on a fake console and compares its rows, colours, cursor and output
 * with expected values. The fixture first clears the global Config, sets the clock to noon on
 * Tuesday 12/22/2026 and makes a fresh World. A test then alters World, Config or the fake
 * platform, and Paint hands the World over and runs the painter, so a change must come after SetUp
 * and before Paint. Tests that paint several times repeat SetUp for each case, since Config and
 * the fake platform are shared. Screen rows and columns count from 1, string offsets within a row
 * from 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BbsFixture.h"
#include "bbsdata/Config.h"
#include "door/Program.h"
#include "door/StatusScreen.h"
#include "platform/fake/FakePlatform.h"

namespace {

// Everything the painter reads besides Config.
struct World {
    fixture::User User;
    int32_t TotalCalls = 1000;
    // Shown as "Using a Door Program" on row 8.
    uint8_t Activity = 52;
    int64_t DiskTotal = 1000000000;
    // 400000000 / 1048576 is 381.47, shown as 381 megabytes free; the 600000000 bytes in use come
    // to 572.2, shown as 572.
    int64_t DiskFree = 400000000;
};

// Copies byte by byte, so control characters arrive unchanged. The length is one byte, so the text
// must be at most 255 characters and must also fit the field. Bytes beyond the new length keep
// their old content.
void SetConfigText(PString& field, const std::string& text)
{
    field.Len = uint8_t(text.size());
    for (size_t i = 0; i < text.size(); ++i) field.Chars[i] = uint8_t(text[i]);
}

void ResetConfig()
{
    // Config is global, so whatever the previous test or case set must go before the defaults are
    // written.
    MemFill(&Config, 0, sizeof Config);
    SetConfigText(Config.SystemName, "Test BBS");
    Config.NodeNumber = 1;
    Config.NodeCount = 1;
    Config.Version = 225;
    SetConfigText(Config.LastFileArea, "Files");
    Config.AnsiMode = true;
    Config.ColorMode = true;
    Config.SysopAvailable = true;
}

// Hands the World to the painter by the three routes it reads: the node record in NodeZeroBuffer,
// the disk figures of the fake platform and the user record passed as an argument. Config and the
// clock are used as they stand. A failed ASSERT here leaves Paint but not the calling test.
void Paint(const World& world)
{
    std::vector<uint8_t> node = fixture::NodeRecord(world.TotalCalls, world.Activity);
    MemCopy(NodeZeroBuffer, node.data(), sizeof NodeZeroBuffer);
    fake::SetDisk(world.DiskTotal, world.DiskFree);
    // The lambda takes this vector by reference and passes a pointer into it, so it has to live
    // until Run returns.
    std::vector<uint8_t> user = world.User.Bytes();
    fake::RunResult r = fake::Run([&] { PaintStatusScreen(user.data()); });
    ASSERT_FALSE(r.Exited);
}

// Reads a screen row without its trailing spaces. On a blank row find_last_not_of gives npos, and
// npos + 1 wraps to 0, so the whole string is erased and the result is empty.
std::string Trimmed(int row)
{
    std::string s = fake::RowText(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A row as the screen shows it when the left half ends before column 38: the
// right half starts at column 39.
std::string Pair(const std::string& left, const std::string& right)
{
    std::string s = left;
    // Pads the left half to 38 characters: "Current User    : Ann Example" has 29 and gets 9
    // spaces. A left half longer than 38 would be cut, so rows with long values are compared in
    // other ways.
    s.resize(38, ' ');
    return s + right;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Cells [from, to] of `row` all have foreground `fg`.
void ExpectForeground(int row, int from, int to, int fg, const char* what)
{
    // Both ends are included. The low four bits of an attribute are the foreground, so the
    // background plays no part here.
    for (int col = from; col <= to; ++col)
        EXPECT_EQ(fake::CellAttr(row, col) & 0x0F, fg) << what << " at " << row << "," << col;
}

// One painted row for one change to the normal caller's world.
struct ValueCase {
    const char* What;
    // Runs after SetUp and before Paint. It may also change Config or the fake clock, which SetUp
    // restores for the next case.
    std::function<void(World&)> Set;
    int Row;
    // Compared with the trimmed row, so it must not end in a space.
    std::string Expected;
};

class StatusScreen : public ::testing::Test {
protected:
    // Runs before each test, and is also called directly inside loops to give every case the same
    // starting state.
    void SetUp() override
    {
        fake::Reset();
        ResetConfig();
        fake::SetDate(2026, 12, 22);  // a Tuesday
        fake::SetTime(12, 0, 0, 0);
        W = World();
    }
    // Starts each case from a fresh SetUp, so a case sees its own change and nothing from the
    // cases before it.
    void Check(const std::vector<ValueCase>& cases)
    {
        for (const ValueCase& c : cases) {
            SetUp();
            c.Set(W);
            Paint(W);
            EXPECT_EQ(Trimmed(c.Row), c.Expected) << c.What;
        }
    }
    World W;
};

// ---------------------------------------------------------------- the whole screen

TEST_F(StatusScreen, NormalCallerWholeScreen)
{
    Paint(W);
    // Eighty characters fill the row and carry the cursor to the next one, which is why no empty
    // row follows a separator.
    const std::string sep = Repeat('\x10', 80);
    // One entry for each of the 25 rows. The title has 8 + 32 = 40 characters, so (80 - 40) / 2 =
    // 20 spaces precede it; the prompt has 31, and 49 / 2 is cut to 24.
    const std::vector<std::string> expected = {
        sep,
        Repeat(' ', 20) + "Test BBS's Nodeglass Door By Tavromellin",
        sep,
        "",
        Pair("Current User    : Ann Example", "Calls Made By You  : 25"),
        Pair("Location        : Springfield", "Total System Calls : 1000"),
        Pair("Phone Number    : 555-0100", "Your Call Percent  : 2.5 %"),
        Pair("On Node Number  : 1", "Current Status     : Using a Door Program"),
        Pair("File Access     : 20", "Sysop Status       : Available"),
        Pair("Subboard Access : 10", "Ansi Graphics Mode : On"),
        Pair("Last File Area  : Files", "Color Toggle Mode  : On"),
        Pair("Last Subbord    : General", "Screen Page Size   : 24"),
        Pair("First Log Date  : 12/31/94", "Time Limit Daily   : 60"),
        Pair("Last Log Date   : 1/2/95", "Session Time Limit : 45"),
        Pair("Today is Tue    : 12/22/2026", "Current Time       : 12:00:00 PM"),
        "Experation Date : 6/30/99",
        Pair("Uploaded Bytes  : 1000", "Harddisk Size      : 1000000000"),
        Pair("Download Bytes  : 2000", "Megabytes Free     : 381"),
        Pair("Searchlight     : 2.25", "Megabytes Used     : 572"),
        sep,
        Repeat(' ', 24) + "Press Any Key To Continue......",
        sep,
        "", "", "",
    };
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Trimmed(row), expected[size_t(row - 1)]) << "row " << row;
    // The last separator fills row 22, and the wrap alone puts the cursor at the start of row 23.
    EXPECT_EQ(fake::CursorRow(), 23);
    EXPECT_EQ(fake::CursorCol(), 1);
    // Foreground 13 on black, left behind by the last separator.
    EXPECT_EQ(fake::Attribute(), 0x0D);
}

// The three flags change only texts and the separator character; the layout of the rows stays the
// same.
TEST_F(StatusScreen, AnsiOffDrawsEqualsSignsAndShowsOff)
{
    Config.AnsiMode = false;
    Config.ColorMode = false;
    Config.SysopAvailable = false;
    Paint(W);
    for (int row : {1, 3, 20, 22}) EXPECT_EQ(fake::RowText(row), Repeat('=', 80)) << row;
    EXPECT_EQ(Trimmed(9), Pair("File Access     : 20", "Sysop Status       : Not Available"));
    EXPECT_EQ(Trimmed(10), Pair("Subboard Access : 10", "Ansi Graphics Mode : Off"));
    EXPECT_EQ(Trimmed(11), Pair("Last File Area  : Files", "Color Toggle Mode  : Off"));
}

TEST_F(StatusScreen, ScreenIsPaintedOnTheConsolesBackground)
{
    fake::SetAttribute(0x17);  // light grey on blue
    Paint(W);
    // Includes the blank rows 23 to 25, so clearing the screen must use the current background as
    // well. ASSERT stops at the first wrong cell instead of reporting up to 2000.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(fake::CellAttr(row, col) & 0xF0, 0x10) << row << "," << col;
    // Background 1 is kept from 0x17, and foreground 13 comes from the last separator.
    EXPECT_EQ(fake::Attribute(), 0x1D);
}

TEST_F(StatusScreen, ClearsWhatWasOnTheScreen)
{
    fake::Run([] {
        for (int i = 0; i < 24; ++i) WriteLine("left over");
    });
    Paint(W);
    // The painter writes no text on these rows, so old lines would still show here if it did not
    // clear the screen first.
    for (int row : {23, 24, 25}) EXPECT_EQ(Trimmed(row), "") << row;
}

// ---------------------------------------------------------------- colours

TEST_F(StatusScreen, ColoursOfEachKindOfLine)
{
    // Columns follow from the lengths: a left label takes 18 cells, so its value starts at 19; a
    // right label takes 21 cells from column 39, so its value starts at 60.
    Paint(W);
    ExpectForeground(1, 1, 80, 13, "separator");
    // 20 spaces and 40 characters of title end at column 60.
    ExpectForeground(2, 1, 60, 15, "title and its spaces");
    ExpectForeground(21, 1, 55, 15, "prompt and its spaces");

    // Standard row: "Current User    : Ann Example" then "Calls Made By You  : 25".
    ExpectForeground(5, 1, 18, 3, "left label");
    ExpectForeground(5, 19, 29, 15, "left value");
    // The gap before the right half takes the label colour here, but the value colour in a date
    // row. Spaces look alike on screen, so only the attribute shows the difference.
    ExpectForeground(5, 30, 38, 3, "spaces of a standard row");
    ExpectForeground(5, 39, 59, 3, "right label");
    ExpectForeground(5, 60, 61, 15, "right value");

    // Date row: "First Log Date  : 12/31/94" then "Time Limit Daily   : 60".
    ExpectForeground(13, 1, 18, 3, "left label");
    ExpectForeground(13, 19, 20, 15, "month");
    ExpectForeground(13, 21, 21, 14, "slash");
    ExpectForeground(13, 22, 23, 15, "day");
    ExpectForeground(13, 24, 24, 14, "slash");
    ExpectForeground(13, 25, 26, 15, "year");
    ExpectForeground(13, 27, 38, 15, "spaces of a date row");
    ExpectForeground(13, 39, 59, 3, "right label");
    ExpectForeground(13, 60, 61, 15, "right value");

    // Today: the day name belongs to the cyan label.
    ExpectForeground(15, 1, 18, 3, "today's label");
    // "12/" puts the slash at column 21; in the expiration row "6/" puts it at column 20.
    ExpectForeground(15, 21, 21, 14, "slash");
    ExpectForeground(15, 60, 70, 15, "clock");

    // The expiration row ends after its date.
    ExpectForeground(16, 1, 18, 3, "left label");
    ExpectForeground(16, 19, 19, 15, "month");
    ExpectForeground(16, 20, 20, 14, "slash");
}

TEST_F(StatusScreen, SetColourKeepsTheBackgroundAndResetColoursRestoresGreyOnBlack)
{
    fake::SetAttribute(0x17);
    fake::Run([] { SetColour(14); });
    EXPECT_EQ(fake::Attribute(), 0x1E);
    // Both halves differ from 0x07, so the test fails if ResetColours leaves either the foreground
    // or the background alone.
    fake::SetAttribute(0xDE);
    fake::Run([] { ResetColours(); });
    EXPECT_EQ(fake::Attribute(), 0x07);
}

// ---------------------------------------------------------------- geometry

// Where the right label "Calls Made By You" starts for a Name of n characters.
TEST_F(StatusScreen, RightColumnAfterLeftValuesOfEachLength)
{
    struct Case {
        size_t NameLength;
        int RightLabelColumn;
    };
    // The name starts at column 19. With 19 characters the cursor stands at 38, and one space
    // brings it to 39. With 20 it is already at 39, and the one space still written moves the
    // label to 40. From there each further character pushes the label one column on.
    const Case cases[] = {{0, 39}, {1, 39}, {19, 39}, {20, 40}, {21, 41}, {40, 60}};
    for (const Case& c : cases) {
        SetUp();
        W.User.Name = Repeat('N', c.NameLength);
        Paint(W);
        std::string row = fake::RowText(5);
        EXPECT_EQ(row.find("Calls Made By You  : "), size_t(c.RightLabelColumn - 1))
            << "name of " << c.NameLength;
        EXPECT_EQ(row.substr(18, c.NameLength), W.User.Name);
        // Nothing but spaces may stand between the end of the name and the label.
        EXPECT_EQ(row.find_first_not_of(' ', 18 + c.NameLength), size_t(c.RightLabelColumn - 1));
    }
}

TEST_F(StatusScreen, LongNameWrapsTheRightHalfOntoTheNextLine)
{
    W.User.Name = Repeat('N', 56);  // the longest a record holds
    Paint(W);
    // 18 + 56 characters, one space: the right label starts at column 76.
    EXPECT_EQ(fake::RowText(5), "Current User    : " + Repeat('N', 56) + " Calls");
    // "Calls" takes columns 76 to 80 and the rest of the label continues on row 6, which moves
    // every later row down by one. The last separator is therefore on row 23 and the cursor ends
    // on row 24.
    EXPECT_EQ(Trimmed(6), " Made By You  : 25");
    EXPECT_EQ(Trimmed(7), Pair("Location        : Springfield", "Total System Calls : 1000"));
    EXPECT_EQ(Trimmed(20), Pair("Searchlight     : 2.25", "Megabytes Used     : 572"));
    EXPECT_EQ(fake::RowText(23), Repeat('\x10', 80));
    EXPECT_EQ(fake::CursorRow(), 24);
    EXPECT_EQ(fake::CursorCol(), 1);
}

TEST_F(StatusScreen, WrappedLeftValueMeasuresTheContinuationLine)
{
    // The label takes 18 columns and leaves 62, so the 63rd character, the "Z", is the one that
    // wraps.
    std::string area = Repeat('a', 62) + "Z";
    SetConfigText(Config.LastFileArea, area);
    Paint(W);
    EXPECT_EQ(fake::RowText(11), "Last File Area  : " + Repeat('a', 62));
    // "Z" at column 1 leaves the cursor at column 2: 37 spaces up to column 38.
    EXPECT_EQ(Trimmed(12), Pair("Z", "Color Toggle Mode  : On"));
    EXPECT_EQ(Trimmed(13), Pair("Last Subbord    : General", "Screen Page Size   : 24"));
    EXPECT_EQ(fake::CursorRow(), 24);
}

TEST_F(StatusScreen, TitleCentring)
{
    struct Case {
        size_t NameLength;  // the title is 32 characters longer
        size_t Spaces;
    };
    // The spaces are (80 - title length) / 2, rounded down: a name of 45 gives a title of 77 and 3
    // / 2 = 1, while 47 gives 79 and 1 / 2 = 0.
    const Case cases[] = {{0, 24}, {1, 23}, {45, 1}, {46, 1}, {47, 0}};
    for (const Case& c : cases) {
        SetUp();
        std::string name = Repeat('S', c.NameLength);
        SetConfigText(Config.SystemName, name);
        Paint(W);
        EXPECT_EQ(Trimmed(2), Repeat(' ', c.Spaces) + name + "'s Nodeglass Door By Tavromellin")
            << "system name of " << c.NameLength;
        // Up to 79 characters the title stays within row 2, so the rows below keep their places.
        EXPECT_EQ(Trimmed(4), "");
        EXPECT_EQ(Trimmed(5).substr(0, 12), "Current User");
    }
}

TEST_F(StatusScreen, TitleOfEightyCharactersLeavesItsOwnEmptyLine)
{
    // 48 + 32 = 80 characters fill row 2 exactly. The cursor has then already wrapped to row 3,
    // and the line end after the title leaves that row empty, so everything below moves down by
    // one.
    std::string name = Repeat('S', 48);
    SetConfigText(Config.SystemName, name);
    Paint(W);
    EXPECT_EQ(fake::RowText(2), name + "'s Nodeglass Door By Tavromellin");
    EXPECT_EQ(Trimmed(3), "");
    EXPECT_EQ(fake::RowText(4), Repeat('\x10', 80));
    EXPECT_EQ(Trimmed(5), "");
    EXPECT_EQ(Trimmed(6).substr(0, 12), "Current User");
    EXPECT_EQ(fake::RowText(23), Repeat('\x10', 80));
    EXPECT_EQ(fake::CursorRow(), 24);
}

TEST_F(StatusScreen, LongerTitleStartsAtColumnOneAndContinues)
{
    // The centring must not go negative for a title wider than the screen. Its last 8 characters
    // fall on row 3, and the line end there puts the separator on row 4, as with a title of
    // exactly 80.
    std::string name = Repeat('S', 55) + "T";
    SetConfigText(Config.SystemName, name);
    Paint(W);
    std::string title = name + "'s Nodeglass Door By Tavromellin";  // 88 characters
    EXPECT_EQ(fake::RowText(2), title.substr(0, 80));
    EXPECT_EQ(Trimmed(3), title.substr(80));
    EXPECT_EQ(fake::RowText(4), Repeat('\x10', 80));
    EXPECT_EQ(Trimmed(5), "");
    ExpectForeground(3, 1, 8, 15, "title continuation");
}

TEST_F(StatusScreen, ControlBytesInANameAreDrawnAndMoveNothing)
{
    // Holds the ANSI sequences for clearing the screen and homing the cursor, then three more odd
    // bytes. If the console obeyed them, the rows above would vanish; instead each of the 10 bytes
    // takes one cell.
    W.User.Name = std::string("\x1b[2J\x1b[H\x01\x7f\xff", 10);
    Paint(W);
    std::string row = fake::RowText(5);
    EXPECT_EQ(row.substr(18, 10), W.User.Name);
    // 18 + 10 characters end at column 28, so the right half still starts at offset 38, which is
    // column 39.
    EXPECT_EQ(row.find("Calls Made By You  : 25"), 38u);
    EXPECT_EQ(Trimmed(6), Pair("Location        : Springfield", "Total System Calls : 1000"));
    EXPECT_EQ(fake::RowText(1), Repeat('\x10', 80));
    EXPECT_EQ(fake::CursorRow(), 23);
}

// Bell, backspace, line feed and carriage return in BBS texts are drawn as
// glyphs too: they move neither the cursor nor the rest of the row.
TEST_F(StatusScreen, LineControlsInBbsTextsAreDrawn)
{
    W.User.Name = std::string("\a\b\n\rAnn\r\n", 9);
    W.User.Location = std::string("\b\b\b\b", 4);
    SetConfigText(Config.SystemName, std::string("\r\nX", 3));
    Paint(W);
    EXPECT_EQ(fake::RowText(5).substr(0, 27), "Current User    : " + W.User.Name);
    EXPECT_EQ(fake::RowText(5).find("Calls Made By You  : 25"), 38u);
    EXPECT_EQ(fake::RowText(6).substr(0, 22), "Location        : " + W.User.Location);
    EXPECT_EQ(fake::RowText(6).find("Total System Calls : 1000"), 38u);
    // The title is 3 + 32 = 35 characters with the CR and LF counted, and (80 - 35) / 2 gives 22
    // spaces.
    EXPECT_EQ(fake::RowText(2).find(std::string("\r\nX's Nodeglass Door"), 0), 22u);
    EXPECT_EQ(fake::CursorRow(), 23);
}

// ---------------------------------------------------------------- values

const std::string Phone = "Phone Number    : 555-0100";

TEST_F(StatusScreen, CallPercent)
{
    // Captures by value, because the returned function runs later in Check, when these parameters
    // no longer exist.
    auto calls = [](int32_t mine, int32_t total) {
        return [=](World& w) {
            w.User.Calls = mine;
            w.TotalCalls = total;
        };
    };
    auto row = [](const std::string& percent) { return Pair(Phone, "Your Call Percent  : " + percent + " %"); };
    // Percentages have one decimal, and halves round away from zero: 1 of 16 is 6.25 and shows
    // 6.3, -1 of 16 shows -6.3. INT32_MAX * 100 does not fit 32 bits, so the extreme cases need
    // wider arithmetic. A total of 0 shows 0.0 and must not reach a division.
    const std::vector<ValueCase> cases = {
        {"25 of 1000", calls(25, 1000), 7, row("2.5")},
        {"none of many", calls(0, 1000), 7, row("0.0")},
        {"all", calls(1000, 1000), 7, row("100.0")},
        {"a third", calls(1, 3), 7, row("33.3")},
        {"two thirds", calls(2, 3), 7, row("66.7")},
        {"exact half rounds up", calls(1, 16), 7, row("6.3")},
        {"half of a tenth below one", calls(5, 10000), 7, row("0.1")},
        {"just under half a tenth", calls(4, 10000), 7, row("0.0")},
        {"more calls than the system", calls(3, 2), 7, row("150.0")},
        {"negative half rounds away from zero", calls(-1, 16), 7, row("-6.3")},
        {"negative total", calls(1, -16), 7, row("-6.3")},
        {"both negative", calls(-1, -16), 7, row("6.3")},
        {"negative rounding to zero has no sign", calls(-4, 10000), 7, row("0.0")},
        {"largest calls of one", calls(INT32_MAX, 1), 7, row("214748364700.0")},
        {"smallest calls of one", calls(INT32_MIN, 1), 7, row("-214748364800.0")},
        {"smallest of smallest", calls(INT32_MIN, INT32_MIN), 7, row("100.0")},
        {"largest of smallest", calls(INT32_MAX, INT32_MIN), 7, row("-100.0")},
        {"one of the largest", calls(1, INT32_MAX), 7, row("0.0")},
        {"no system calls", calls(0, 0), 7, row("0.0")},
        {"calls but no system calls", calls(3, 0), 7, row("0.0")},
    };
    Check(cases);
}

TEST_F(StatusScreen, NumbersAndTexts)
{
    // Takes number fields to their limits to check sign and width; a page length of 255 must print
    // as an unsigned byte. The empty file area changes only Len, so the old characters stay behind
    // it and the painter must go by the length.
    const std::vector<ValueCase> cases = {
        {"negative calls", [](World& w) { w.User.Calls = -5; w.TotalCalls = 10; }, 5,
         Pair("Current User    : Ann Example", "Calls Made By You  : -5")},
        {"largest total", [](World& w) { w.TotalCalls = INT32_MAX; }, 6,
         Pair("Location        : Springfield", "Total System Calls : 2147483647")},
        {"smallest node number and activity outside the table",
         [](World& w) { Config.NodeNumber = INT16_MIN; w.Activity = 8; }, 8,
         Pair("On Node Number  : -32768", "Current Status     : Not Available")},
        {"activity 0", [](World& w) { w.Activity = 0; }, 8,
         Pair("On Node Number  : 1", "Current Status     : Using Main Program")},
        {"negative file access", [](World& w) { w.User.FileAccess = -1; }, 9,
         Pair("File Access     : -1", "Sysop Status       : Available")},
        {"largest subboard access", [](World& w) { w.User.SubboardAccess = INT16_MAX; }, 10,
         Pair("Subboard Access : 32767", "Ansi Graphics Mode : On")},
        {"empty file area", [](World&) { Config.LastFileArea.Len = 0; }, 11,
         Pair("Last File Area  : ", "Color Toggle Mode  : On")},
        {"page length 255 and no subboard",
         [](World& w) { w.User.PageLength = 255; w.User.LastSubboard = ""; }, 12,
         Pair("Last Subbord    : ", "Screen Page Size   : 255")},
        {"negative daily limit", [](World& w) { w.User.DailyTimeLimit = INT16_MIN; }, 13,
         Pair("First Log Date  : 12/31/94", "Time Limit Daily   : -32768")},
        {"smallest upload", [](World& w) { w.User.UploadBytes = INT32_MIN; }, 17,
         Pair("Uploaded Bytes  : -2147483648", "Harddisk Size      : 1000000000")},
        {"largest download", [](World& w) { w.User.DownloadBytes = INT32_MAX; }, 18,
         Pair("Download Bytes  : 2147483647", "Megabytes Free     : 381")},
    };
    Check(cases);
}

TEST_F(StatusScreen, Dates)
{
    // The record stores year, month, day, while the screen shows month/day/year.
    auto first = [](uint8_t y, uint8_t m, uint8_t d) {
        return [=](World& w) {
            w.User.FirstCallDate[0] = y;
            w.User.FirstCallDate[1] = m;
            w.User.FirstCallDate[2] = d;
        };
    };
    auto today = [](uint16_t y, uint8_t m, uint8_t d) {
        return [=](World&) { fake::SetDate(y, m, d); };
    };
    const std::string limit = "Time Limit Daily   : 60";
    const std::string clock = "Current Time       : 12:00:00 PM";
    // Stored dates print their bytes as they are, with no century, padding or range check, so 5,
    // 1, 9 becomes 1/9/5. Today's date has the full year. The weekday cases cover six names; the
    // fixture's own date supplies Tuesday.
    const std::vector<ValueCase> cases = {
        {"year as stored", first(94, 12, 31), 13, Pair("First Log Date  : 12/31/94", limit)},
        {"zero bytes", first(0, 0, 0), 13, Pair("First Log Date  : 0/0/0", limit)},
        {"no leading zeros", first(5, 1, 9), 13, Pair("First Log Date  : 1/9/5", limit)},
        {"largest bytes", first(255, 255, 255), 13, Pair("First Log Date  : 255/255/255", limit)},
        {"zero expiration",
         [](World& w) { w.User.ExpirationDate[0] = w.User.ExpirationDate[1] = w.User.ExpirationDate[2] = 0; },
         16, "Experation Date : 0/0/0"},
        {"Sunday", today(2026, 3, 1), 15, Pair("Today is Sun    : 3/1/2026", clock)},
        {"Saturday, full year", today(2000, 1, 1), 15, Pair("Today is Sat    : 1/1/2000", clock)},
        {"Friday", today(1999, 12, 31), 15, Pair("Today is Fri    : 12/31/1999", clock)},
        {"Monday", today(1980, 1, 7), 15, Pair("Today is Mon    : 1/7/1980", clock)},
        {"Wednesday", today(2099, 12, 30), 15, Pair("Today is Wed    : 12/30/2099", clock)},
        {"Thursday", today(2026, 1, 1), 15, Pair("Today is Thu    : 1/1/2026", clock)},
    };
    Check(cases);
}

TEST_F(StatusScreen, Clock)
{
    struct Case {
        uint8_t Hour, Minute, Second;
        const char* Shown;
    };
    // Hours above 12 lose 12, so 13 shows as 01 PM, and 12 stays 12 PM. Midnight stays 00 with AM
    // and does not become 12.
    const Case cases[] = {
        {0, 5, 9, "00:05:09 AM"},   {11, 59, 58, "11:59:58 AM"}, {12, 0, 0, "12:00:00 PM"},
        {13, 1, 2, "01:01:02 PM"},  {23, 59, 58, "11:59:58 PM"}, {1, 10, 30, "01:10:30 AM"},
    };
    for (const Case& c : cases) {
        SetUp();
        // Must follow SetUp, which puts the clock back to noon.
        fake::SetTime(c.Hour, c.Minute, c.Second, 0);
        Paint(W);
        EXPECT_EQ(Trimmed(15), Pair("Today is Tue    : 12/22/2026", std::string("Current Time       : ") + c.Shown))
            << int(c.Hour);
    }
}

TEST_F(StatusScreen, TwoDigitText)
{
    struct Case {
        uint16_t N;
        const char* Text;
    };
    // Two digits are the minimum, not a limit: 9 is padded to "09", while 123 is written in full.
    const Case cases[] = {{0, "00"}, {9, "09"}, {10, "10"}, {59, "59"}, {123, "123"}, {65535, "65535"}};
    for (const Case& c : cases) {
        PString text;
        // A stale length shows that TwoDigitText replaces the text instead of appending to it.
        text.Len = 200;
        TwoDigitText(c.N, text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Chars), text.Len), c.Text) << c.N;
    }
}

TEST_F(StatusScreen, VersionText)
{
    auto version = [](int16_t v) { return [=](World&) { Config.Version = v; }; };
    auto row = [](const std::string& text) { return Pair("Searchlight     : " + text, "Megabytes Used     : 572"); };
    // The point goes after the first character of the number's text, whatever that is: 225 gives
    // "2.25", 1000 gives "1.000", and in -225 the first character is the sign, giving "-.225".
    const std::vector<ValueCase> cases = {
        {"225", version(225), 19, row("2.25")},
        {"200", version(200), 19, row("2.00")},
        {"1000", version(1000), 19, row("1.000")},
        {"10", version(10), 19, row("1.0")},
        {"one digit: the point goes at the end", version(5), 19, row("5.")},
        {"zero", version(0), 19, row("0.")},
        {"negative: the sign is the first character", version(-225), 19, row("-.225")},
        {"negative one digit", version(-5), 19, row("-.5")},
        {"largest", version(INT16_MAX), 19, row("3.2767")},
        {"smallest", version(INT16_MIN), 19, row("-.32768")},
    };
    Check(cases);
}

TEST_F(StatusScreen, DriveFigures)
{
    struct Case {
        const char* What;
        int64_t Total, Free;
        const char* Size;
        const char* FreeMb;
        const char* UsedMb;
    };
    const int64_t Mb = 1048576;
    // Used space is subtracted in bytes and then divided, cutting toward zero. With 2 * Mb in
    // total and Mb - 1 free, Mb + 1 bytes are used and show 1; subtracting whole megabytes would
    // give 2 - 0 = 2. A free figure of -1 is shown as it is, though -1 / Mb would be 0, and it
    // still enters the subtraction: 5 * Mb + 1 shows 5.
    const Case cases[] = {
        {"ordinary", 1000000000, 400000000, "1000000000", "381", "572"},
        {"bad drive", -1, -1, "-1", "-1", "0"},
        {"empty", 0, 0, "0", "0", "0"},
        {"just under a megabyte free", 2 * Mb, Mb - 1, "2097152", "0", "1"},
        {"exactly one megabyte free", 2 * Mb, Mb, "2097152", "1", "1"},
        {"beyond 32 bits", 8000000000000LL, 3 * Mb + 5, "8000000000000", "3", "7629391"},
        {"the largest figure", INT64_MAX, 0, "9223372036854775807", "0", "8796093022207"},
        {"free figure failed alone", 5 * Mb, -1, "5242880", "-1", "5"},
        {"size figure failed alone", -1, Mb, "-1", "1", "-1"},
    };
    for (const Case& c : cases) {
        SetUp();
        W.DiskTotal = c.Total;
        W.DiskFree = c.Free;
        Paint(W);
        EXPECT_EQ(Trimmed(17), Pair("Uploaded Bytes  : 1000", std::string("Harddisk Size      : ") + c.Size)) << c.What;
        EXPECT_EQ(Trimmed(18), Pair("Download Bytes  : 2000", std::string("Megabytes Free     : ") + c.FreeMb)) << c.What;
        EXPECT_EQ(Trimmed(19), Pair("Searchlight     : 2.25", std::string("Megabytes Used     : ") + c.UsedMb)) << c.What;
    }
}

// ---------------------------------------------------------------- pieces

TEST_F(StatusScreen, MoveToRightColumnFromEachColumn)
{
    struct Case {
        int From;
        int Spaces;
    };
    // From columns 1 to 38 the spaces fill up to column 39, so there are 39 - From of them. From
    // column 39 on, one space is still written to keep the halves apart.
    const Case cases[] = {{1, 38}, {19, 20}, {37, 2}, {38, 1}, {39, 1}, {79, 1}, {80, 1}};
    for (const Case& c : cases) {
        SetUp();
        fake::Run([&] {
            for (int i = 1; i < c.From; ++i) WriteChar('x');
            MoveToRightColumn();
        });
        // A space written in column 80 wraps the cursor to column 1: 80 + 1 - 80.
        EXPECT_EQ(fake::CursorCol(), c.From + c.Spaces > 80 ? c.From + c.Spaces - 80 : c.From + c.Spaces)
            << "from column " << c.From;
        // The cursor position alone would not show whether spaces were written or the cursor was
        // just moved.
        EXPECT_EQ(fake::ConsoleOutput(), Repeat('x', size_t(c.From - 1)) + Repeat(' ', size_t(c.Spaces)));
    }
}

TEST_F(StatusScreen, SeparatorLineWritesNoLineEnd)
{
    for (bool ansi : {true, false}) {
        SetUp();
        // Has to come after SetUp, which turns AnsiMode on again.
        Config.AnsiMode = ansi;
        fake::Run([] { DrawSeparatorLine(); });
        EXPECT_EQ(fake::ConsoleOutput(), Repeat(ansi ? '\x10' : '=', 80));
        // The output holds no line end, so it is the 80th character that brings the cursor to row
        // 2. A line end after the separator would leave an empty row.
        EXPECT_EQ(fake::CursorRow(), 2);
        EXPECT_EQ(fake::CursorCol(), 1);
        EXPECT_EQ(fake::Attribute() & 0x0F, 13);
    }
}

}  // namespace
