// Self-test of the end-to-end harness and the fixture tool, on plain commands.
#include <stdlib.h>

#include "harness/Terminal.h"

namespace {

using e2e::Command;
using e2e::StdinMode;
using e2e::Terminal;

// Exercises the harness on small shell scripts and the fixture tool on temporary directories. A
// Harness test usually builds a command with Shell, starts it on a new Terminal, waits for it to
// end and then inspects the screen, pen, cursor or exit status, which stay readable after the
// exit. The golden test alters single bytes of a real dump to show which differences are reported,
// masked or ignored. The Mkbbs tests run the tool and check the bytes, sizes and checksums of the
// files it leaves.
Command Shell(const std::string& script)
{
    Command c;
    c.Argv = {"/bin/sh", "-c", script};
    return c;
}

// Takes ASCII of at most 80 characters: the length is counted in bytes, and a longer text would
// make the unsigned subtraction wrap around.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST(Harness, SgrSequencesMapToDosAttributes)
{
    struct Case {
        const char* Sgr;
        uint8_t Attribute;
        bool DefaultFg;
        bool DefaultBg;
    };
    // The cases share one pen, so each builds on those before it and their order matters. "5;32"
    // keeps the blue background set by "0;44;31" and gives 0x92; "90" keeps the explicit black of
    // "40", so DefaultBg stays false.
    const Case cases[] = {
        // SGR colours come in ANSI order, the attribute has them in DOS order.
        {"", 0x07, true, true},          {"33", 0x06, false, true},     {"1;33", 0x0E, false, true},
        {"1;36", 0x0B, false, true},     {"0;44;31", 0x14, false, false},
        {"5;32", 0x92, false, false},    {"0", 0x07, true, true},       {"40", 0x07, true, false},
        {"90", 0x08, false, false},      {"39;49", 0x07, true, true},   {"1", 0x0F, true, true},
        {"0;97;47", 0x7F, false, false}, {"0;35;46", 0x35, false, false},
    };
    std::string script = "printf '";
    // Case i prints its X in column i of row 0, which is how the loop below finds it. The doubled
    // backslash leaves the octal escape for the shell's printf.
    for (const Case& c : cases) script += std::string("\\033[") + c.Sgr + "mX";
    script += "\\033[0m'";
    Terminal t;
    ASSERT_TRUE(t.Start(Shell(script)));
    ASSERT_TRUE(t.WaitForExit());
    for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i) {
        SCOPED_TRACE(std::string("SGR ") + cases[i].Sgr);
        e2e::Cell cell = t.CellAt(0, i);
        EXPECT_EQ("X", cell.Text);
        EXPECT_EQ(cases[i].Attribute, cell.Attribute());
        EXPECT_EQ(cases[i].DefaultFg, cell.DefaultFg);
        EXPECT_EQ(cases[i].DefaultBg, cell.DefaultBg);
    }
    EXPECT_EQ(0x07, t.Attribute(0, 20));  // never written
}

TEST(Harness, PenAndCursorAfterExit)
{
    Terminal t;
    // The colour change comes after the last character, so no cell shows it and only Pen can. Bold
    // blue on red is foreground 1 + 8 and background 4, hence 0x49.
    ASSERT_TRUE(t.Start(Shell("printf 'ab\\r\\ncd\\033[1;34;41m'")));
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(0x49, t.Pen().Attribute());
    EXPECT_TRUE(t.Pen().Bold);
    EXPECT_FALSE(t.Pen().DefaultBg);
    EXPECT_EQ(1, t.Cursor().Row);
    // Two characters on the second line leave the cursor in column 2; the SGR sequence does not
    // move it.
    EXPECT_EQ(2, t.Cursor().Col);
}

TEST(Harness, DumpHoldsUtf8RowsThenHexAttributes)
{
    Terminal t;
    ASSERT_TRUE(t.Start(Shell("printf '\\342\\226\\272\\303\\251\\033[1;36mZ'")));  // U+25BA, U+00E9
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(0x25BAu, t.CellAt(0, 0).Char);
    // The first three cells take six bytes: three for U+25BA, two for U+00E9 and one for Z. 77
    // spaces therefore fill the row to 80 columns, though not to 80 bytes.
    const std::string row0 = "\xE2\x96\xBA\xC3\xA9Z" + std::string(77, ' ');
    EXPECT_EQ(row0, t.Row(0));
    std::string expected = row0 + "\n";
    for (int row = 1; row < 25; ++row) expected += std::string(80, ' ') + "\n";
    for (int row = 0; row < 25; ++row) {
        // Z stands in column 2 because columns count characters. Bold cyan is 3 + 8 = 0x0B, and
        // cells not written to keep the default 07.
        for (int col = 0; col < 80; ++col) expected += (row == 0 && col == 2) ? "0B" : "07";
        expected += "\n";
    }
    EXPECT_EQ(expected, t.Dump());
}

TEST(Harness, WaitsForTextTypesKeysAndReportsTheExitCode)
{
    Terminal t;
    ASSERT_TRUE(t.Start(Shell("printf 'ready> '; read x; printf 'got:%s' \"$x\"; exit 3")));
    ASSERT_TRUE(t.WaitForText("ready>"));
    // The terminal is in its default line mode here, which turns the carriage return into the
    // newline that read waits for.
    t.Send("hello\r");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(3, t.ExitCode());
    // The text is printed right before the exit, so this also shows that output left in the
    // terminal is collected. The echo of the typed keys alone would not contain "got:".
    EXPECT_TRUE(t.Contains("got:hello"));
    EXPECT_FALSE(t.WaitForText("never shown", 1000));  // ended: fails at once
}

TEST(Harness, RawModeKeysAndSignals)
{
    Terminal t;
    // dd takes exactly one byte and od prints it in hex, so the key can be read off the screen.
    ASSERT_TRUE(t.Start(Shell("stty raw -echo; printf 'r'; dd bs=1 count=1 2>/dev/null | od -An -tx1")));
    // Sent any earlier, the byte could meet the line discipline in its default mode, which turns
    // Ctrl-C into SIGINT.
    ASSERT_TRUE(t.WaitForRawInput());
    t.Send("\x03");  // no signal in raw mode: an ordinary byte
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(0, t.ExitCode());
    EXPECT_TRUE(t.Contains(" 03"));

    Terminal killed;
    ASSERT_TRUE(killed.Start(Shell("kill -TERM $$")));
    ASSERT_TRUE(killed.WaitForExit());
    // A death by signal has no exit code, so the two getters separate the cases: -1 here and 15,
    // SIGTERM, from TermSignal.
    EXPECT_EQ(-1, killed.ExitCode());
    EXPECT_EQ(15, killed.TermSignal());
}

TEST(Harness, StdinFromPipeOrNullWithEnvironmentAndDirectory)
{
    e2e::TempDir dir;
    struct Case {
        StdinMode Mode;
        const char* Input;
        const char* Expected;
    };
    const Case cases[] = {
        {StdinMode::Pipe, "abc\n", "[abc]"},
        {StdinMode::Pipe, "", "[eof]"},
        {StdinMode::Null, "", "[eof]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        // The script prints one line per check, so each answer has its own row. ${HOME-unset}
        // gives "unset" only when the variable is absent, not when it is empty, which proves the
        // removal.
        Command command = Shell(
            "if read x; then echo \"[$x]\"; else echo '[eof]'; fi;"
            "[ -t 0 ] || echo notty; [ -t 1 ] && echo tty;"
            "echo \"$FOO:${HOME-unset}:$LC_ALL:$(pwd)\"");
        command.Stdin = c.Mode;
        command.PipeInput = c.Input;
        command.Env = {{"FOO", "bar"}};
        command.Unset = {"HOME"};
        command.Cwd = dir.Path();
        // Start refuses a second call on the same object, so each case needs a Terminal of its
        // own.
        Terminal t;
        ASSERT_TRUE(t.Start(command));
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(Padded(c.Expected), t.Row(0));
        EXPECT_EQ(Padded("notty"), t.Row(1));
        EXPECT_EQ(Padded("tty"), t.Row(2));
        // The whole line has to fit in 80 columns, which limits how long the directory's path may
        // be.
        EXPECT_EQ(Padded("bar:unset:C.UTF-8:" + dir.Path()), t.Row(3));
    }
}

TEST(Harness, PreloadShowsBeforeTheChildAndStaysOutOfRaw)
{
    Terminal t;
    // Preloaded bytes bypass the line discipline, so the carriage return is written out; a bare
    // line feed would leave the cursor in the same column.
    t.Preload("earlier\r\n");
    ASSERT_TRUE(t.Start(Shell("printf 'now'")));
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(Padded("earlier"), t.Row(0));
    EXPECT_EQ(Padded("now"), t.Row(1));
    EXPECT_EQ("now", t.Raw());
}

TEST(Harness, GoldenComparisonWithMaskAndUpdate)
{
    Terminal t;
    ASSERT_TRUE(t.Start(Shell("printf 'Time 12:34 \\033[33mok'")));
    ASSERT_TRUE(t.WaitForExit());
    const std::string dump = t.Dump();

    std::string changed = dump;
    changed[5] = '9';                      // row 0, column 5: a character
    // The text is ASCII, so the character half is 25 rows of 81 bytes and the attributes start at
    // 2025. A cell has two digits there, and + 1 picks the second, the foreground.
    changed[25 * 81 + 2 * 11 + 1] = 'E';  // row 0, column 11: an attribute, 06 -> 0E
    ::testing::AssertionResult r = e2e::CompareDumps(changed, dump);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string::npos, std::string(r.message()).find("2 cells differ"));
    EXPECT_NE(std::string::npos, std::string(r.message()).find(" 11:0E/06"));
    // The mask hides columns 5 to 9, so the attribute at column 11 still differs.
    EXPECT_FALSE(e2e::CompareDumps(changed, dump, {{0, 1, 5, 10}}));
    // Mask ends are exclusive: {5, 6} covers column 5 alone and {11, 12} column 11 alone, and
    // together they hide both changes.
    EXPECT_TRUE(e2e::CompareDumps(changed, dump, {{0, 1, 5, 6}, {0, 25, 11, 12}}));
    EXPECT_FALSE(e2e::CompareDumps(dump.substr(0, 100), dump));

    // Column 4 is a space: its foreground may be left out, its background not.
    std::string foreground = dump, background = dump;
    // Changes the attribute from 07 to 03, a difference in the foreground digit alone; the next
    // line makes it 17, a difference in the background.
    foreground[25 * 81 + 2 * 4 + 1] = '3';
    background[25 * 81 + 2 * 4] = '1';
    EXPECT_FALSE(e2e::CompareDumps(foreground, dump));
    EXPECT_TRUE(e2e::CompareDumps(foreground, dump, {}, e2e::Blanks::ForegroundHidden));
    EXPECT_FALSE(e2e::CompareDumps(background, dump, {}, e2e::Blanks::ForegroundHidden));
    // Column 11 holds the letter o, so its foreground is visible and still compared, even in this
    // mode.
    EXPECT_FALSE(e2e::CompareDumps(changed, dump, {{0, 1, 5, 6}}, e2e::Blanks::ForegroundHidden));

    e2e::TempDir dir;
    const std::string golden = dir.File("screen.txt");
    EXPECT_FALSE(e2e::MatchesGolden(dump, golden));  // missing
    setenv("UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(e2e::MatchesGolden(changed, golden));
    // Removed straight after the one call that should write. Left in place, the later calls would
    // rewrite the golden file and pass instead of comparing.
    unsetenv("UPDATE_GOLDEN");
    EXPECT_EQ(changed, e2e::ReadWholeFile(golden));
    EXPECT_FALSE(e2e::MatchesGolden(dump, golden));
    EXPECT_TRUE(e2e::MatchesGolden(dump, golden, {{0, 1, 5, 6}, {0, 1, 11, 12}}));
}

// The fixture tool, spot-checked at a few offsets with values that show the
// byte order and where the caller's record lands.
TEST(Mkbbs, WritesNamedFieldsWhereTheLayoutsPutThem)
{
    e2e::TempDir dir;
    // The values are chosen so that byte order, signs and length bytes can be told apart in the
    // files read below.
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.Version=-2", "config.CurrentUserRecord=2",
                                          "header.RecordSize=240", "header.DataOffset=300",
                                          "user.Calls=66051", "user.Name=A\\eB",
                                          "user.Name.len=70", "node0.Activity=9",
                                          "config.DataPath=D:\\SL\\DATA\\",
                                          "--users", "4", "--nodes-bytes", "200"}));
    const std::string config = e2e::ReadWholeFile(dir.File("CONFIG.SL2"));
    const std::string user = e2e::ReadWholeFile(dir.File("USER.SL2"));
    const std::string nodes = e2e::ReadWholeFile(dir.File("NODES.SL2"));
    ASSERT_EQ(6858u, config.size());
    // The size follows from the arguments: a data offset of 300, then 4 users of 240 bytes, 1260
    // in all.
    ASSERT_EQ(300u + 4 * 240, user.size());
    ASSERT_EQ(200u, nodes.size());
    // -2 as a little-endian 16-bit number. The explicit length matters for the strings below that
    // hold zero bytes, where a plain literal would end early.
    EXPECT_EQ(std::string("\xFE\xFF", 2), config.substr(61, 2));
    EXPECT_EQ(std::string("\x02\0\0\0", 4), config.substr(616, 4));
    // The first byte is the length: the path has 11 characters, 0x0B. The literal is split because
    // the D after it would otherwise be read as another hex digit.
    EXPECT_EQ("\x0B" "D:\\SL\\DATA\\", config.substr(155, 12));  // DOS paths as written
    // Record size 240 is 0xF0 and data offset 300 is 0x012C, stored low byte first as 2C 01.
    EXPECT_EQ(std::string("\0\0\xF0\0\x2C\x01\0\0", 8), user.substr(0, 8));
    // CurrentUserRecord is 2 and the fields land one record past the data offset, so user records
    // count from 1.
    const size_t caller = 300 + 240;
    // 66051 is 0x00010203, so its four bytes all differ and a wrong byte order would show.
    EXPECT_EQ(std::string("\x03\x02\x01\0", 4), user.substr(caller + 82, 4));
    // The length byte is 70, 0x46, as given by user.Name.len, not the 3 characters stored; \e in
    // the argument has become the escape byte 1B.
    EXPECT_EQ(std::string("\x46" "A\x1B" "B", 4), user.substr(caller + 17, 4));
    EXPECT_EQ('\x09', nodes[111]);

    // The same 65-character value is refused here and accepted on the next line, where
    // --allow-long is given.
    EXPECT_FALSE(e2e::MakeBbs(dir.Path(), {"--force", "user.Phone=" + std::string(65, '5')}));
    EXPECT_TRUE(e2e::MakeBbs(dir.Path(), {"--force", "--allow-long", "user.Phone=" + std::string(65, '5')}));
    EXPECT_FALSE(e2e::MakeBbs(dir.Path(), {"--force", "config.NodeCount=40000"}));
    // A misspelt field name has to fail, so that a typing error in a test cannot pass unnoticed.
    EXPECT_FALSE(e2e::MakeBbs(dir.Path(), {"--force", "user.Nmae=x"}));
}

TEST(Mkbbs, DefaultsAndChecksums)
{
    e2e::TempDir a, b;
    ASSERT_TRUE(e2e::MakeBbs(a.Path()));
    // Only a node field differs between the two directories, so equal checksums for the other
    // files show that the defaults come out the same on each run.
    ASSERT_TRUE(e2e::MakeBbs(b.Path(), {"node0.TotalCalls=4188"}));
    auto sa = e2e::DirChecksums(a.Path()), sb = e2e::DirChecksums(b.Path());
    ASSERT_EQ(3u, sa.size());
    EXPECT_EQ(sa["CONFIG.SL2"], sb["CONFIG.SL2"]);
    EXPECT_EQ(sa["USER.SL2"], sb["USER.SL2"]);
    EXPECT_NE(sa["NODES.SL2"], sb["NODES.SL2"]);
    // A checksum begins with the file's size, and including the colon makes sure the whole number
    // is compared, not just its first digits.
    EXPECT_EQ("6858:", sa["CONFIG.SL2"].substr(0, 5));
    EXPECT_EQ("1024:", sa["USER.SL2"].substr(0, 5));  // header area 256, 3 records of 256
    EXPECT_EQ("256:", sa["NODES.SL2"].substr(0, 4));  // NodeCount 1: records 0 and 1
    EXPECT_EQ("missing", e2e::FileChecksum(a.File("CHAT.SL2")));
}

}  // namespace
