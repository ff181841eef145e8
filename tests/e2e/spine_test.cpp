// The door's run from start to end, on a real terminal: the early ends (no
// BBS files, wrong configuration), and the normal run with its key wait,
// countdown and colour reset, whichever way the key arrives.
//
// Each normal run lasts the countdown's 16.8 s, so each has its own TEST and
// the test runner can run them side by side.
#include "harness/Terminal.h"

namespace {

using e2e::Command;
using e2e::StdinMode;
using e2e::TempDir;
using e2e::Terminal;

const char* const Prompt = "Press Any Key To Continue......";
const int CountdownRow = 22;  // line 23, below the last separator line

Command Door(const std::string& cwd)
{
    Command c;
    c.Argv = {NODEGLASS_BIN};
    c.Cwd = cwd;
    c.Unset = {"ZARED"};
    return c;
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// What every normal run ends with: exit code 0, the countdown line in its
// three colours on the terminal's own background, the terminal's own colours after.
void ExpectCountdownAndNormalEnd(Terminal& t)
{
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(0, t.ExitCode()) << t.Describe();
    const std::string countdown =
        " DELAY: 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ";
    ASSERT_EQ(61u, countdown.size());
    EXPECT_EQ(Padded(countdown), t.Row(CountdownRow)) << t.Describe();
    for (int col = 0; col < 61; ++col) {
        const int colour = col < 6 ? 0xE : col < 8 ? 0xF : 0xB;  // yellow, white, light cyan
        e2e::Cell cell = t.CellAt(CountdownRow, col);
        if (cell.Char != ' ') {  // a space's foreground does not show
            EXPECT_EQ(colour, cell.Attribute() & 0x0F) << "column " << col;
        }
        EXPECT_TRUE(cell.DefaultBg) << "column " << col;
    }
    // The terminal's own colours, the host's form of light grey on black.
    e2e::Cell pen = t.Pen();
    EXPECT_TRUE(pen.DefaultFg);
    EXPECT_TRUE(pen.DefaultBg);
    EXPECT_FALSE(pen.Bold);
    EXPECT_FALSE(pen.Blink);
    EXPECT_NE(t.Raw().rfind("\x1b[0m"), std::string::npos);
}

// Starts the door in a demo BBS, waits for the prompt, types `key`.
void RunWithKey(const std::string& key)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    const auto before = e2e::DirChecksums(bbs.Path());
    Terminal t;
    ASSERT_TRUE(t.Start(Door(bbs.Path())));
    ASSERT_TRUE(t.WaitForText(Prompt));
    ASSERT_TRUE(t.WaitForRawInput());
    EXPECT_FALSE(t.Contains(" DELAY"));  // nothing moves before the key
    t.Send(key);
    ExpectCountdownAndNormalEnd(t);
    EXPECT_TRUE(t.Contains("Harbour Lights BBS's Nodeglass Door By Tavromellin"));
    EXPECT_TRUE(t.Contains("Marta Quill"));
    EXPECT_EQ(before, e2e::DirChecksums(bbs.Path()));  // nothing written back
}

TEST(ProgramRun, MissingBbsFilesEndAtOnceWithoutClearingTheScreen)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--no-config", "--no-user", "--no-nodes"},
        {"--no-user"},
        {"--no-nodes"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), args));
        Terminal t;
        t.Preload("earlier output\r\n");
        ASSERT_TRUE(t.Start(Door(bbs.Path())));
        ASSERT_TRUE(t.WaitForExit());  // no key is awaited
        EXPECT_EQ(0, t.ExitCode());
        EXPECT_EQ(Padded("earlier output"), t.Row(0)) << t.Describe();
        EXPECT_EQ(Padded("Could not open CONFIG.SL2"), t.Row(1)) << t.Describe();
        for (int row = 2; row < e2e::ScreenRows; ++row) EXPECT_EQ(Padded(""), t.Row(row));
        EXPECT_EQ(2, t.Cursor().Row);
        EXPECT_EQ(0, t.Cursor().Col);
        for (int col = 0; col < e2e::ScreenCols; ++col) {
            e2e::Cell cell = t.CellAt(1, col);
            EXPECT_TRUE(cell.DefaultFg && cell.DefaultBg && !cell.Bold) << "column " << col;
        }
        EXPECT_TRUE(t.Pen().DefaultFg && t.Pen().DefaultBg);
    }
}

TEST(ProgramRun, WrongConfigurationSizeOrVersionEndsWithCode1)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--config-size", "6857"},
        {"--config-size", "6859"},
        {"config.Version=199"},
        {"config.Version=-1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), args));
        const auto before = e2e::DirChecksums(bbs.Path());
        Terminal t;
        ASSERT_TRUE(t.Start(Door(bbs.Path())));
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(1, t.ExitCode());
        EXPECT_EQ(Padded("Version mismatch -- Please run CONFIG program"), t.Row(0)) << t.Describe();
        EXPECT_EQ(Padded(""), t.Row(1));
        EXPECT_EQ(before, e2e::DirChecksums(bbs.Path()));
    }
}

TEST(ProgramRun, KeyEndsTheWaitThenCountdownAndColourReset)
{
    RunWithKey("x");
}

TEST(ProgramRun, CtrlCIsAnOrdinaryKey)
{
    RunWithKey("\x03");
}

TEST(ProgramRun, BbsDirectoryFromZaredWhenTheCurrentDirectoryHasNone)
{
    TempDir bbs, elsewhere;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"config.SystemName=Far Harbour BBS",
                                          "config.DataPath=" + bbs.Path() + "/"}));
    Command door = Door(elsewhere.Path());
    door.Unset.clear();
    door.Env = {{"ZARED", bbs.Path()}};
    Terminal t;
    ASSERT_TRUE(t.Start(door));
    ASSERT_TRUE(t.WaitForText(Prompt));
    EXPECT_TRUE(t.Contains("Far Harbour BBS's Nodeglass Door By Tavromellin"));
    EXPECT_TRUE(t.Contains("Marta Quill"));
    ASSERT_TRUE(t.WaitForRawInput());
    t.Send(" ");
    ExpectCountdownAndNormalEnd(t);
}

TEST(ProgramRun, KeyFromAPipeEndsTheWaitAtOnce)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Command door = Door(bbs.Path());
    door.Stdin = StdinMode::Pipe;
    door.PipeInput = "k";
    Terminal t;
    ASSERT_TRUE(t.Start(door));
    ExpectCountdownAndNormalEnd(t);
    EXPECT_TRUE(t.Contains(Prompt));
}

TEST(ProgramRun, EndOfInputDoesNotHangTheNode)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Command door = Door(bbs.Path());
    door.Stdin = StdinMode::Null;
    Terminal t;
    ASSERT_TRUE(t.Start(door));
    ExpectCountdownAndNormalEnd(t);
    EXPECT_TRUE(t.Contains(Prompt));
}

}  // namespace

namespace {

// A key typed before the door has even set up its terminal is not lost: it
// ends the key wait as soon as the screen is painted.
TEST(ProgramRun, KeyTypedAheadEndsTheWaitAtOnce)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Terminal t;
    ASSERT_TRUE(t.Start(Door(bbs.Path())));
    t.Send("q");
    ExpectCountdownAndNormalEnd(t);
    EXPECT_TRUE(t.Contains(Prompt));
}

}  // namespace
