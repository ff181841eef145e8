// The teletype on an ANSI terminal: controls, wrap, glyphs and colours.
#include <gtest/gtest.h>
#include <string>
#include "platform/posix/Teletype.h"

namespace {

std::string Put(Teletype& t, const std::string& text)
{
    std::string out;
    for (char c : text) {
        char seq[TeletypeMax];
        size_t n = TeletypeChar(t, uint8_t(c), seq);
        EXPECT_LE(n, TeletypeMax);
        out.append(seq, n);
    }
    return out;
}

std::string Clear(Teletype& t)
{
    char seq[TeletypeMax];
    return std::string(seq, TeletypeClear(t, seq));
}

Teletype Start(bool utf8, bool lfAddsCr)
{
    Teletype t;
    TeletypeStart(t, utf8, lfAddsCr);
    return t;
}

}  // namespace

TEST(Teletype, WrapsAfterColumn80LikeTheBios)
{
    Teletype t = Start(false, true);
    EXPECT_EQ(Put(t, std::string(79, 'a')), std::string(79, 'a'));
    EXPECT_EQ(t.Col, 80);
    EXPECT_EQ(Put(t, "b"), "b\r\n");
    EXPECT_EQ(t.Col, 1);
    EXPECT_EQ(t.Row, 2);
    EXPECT_EQ(Put(t, "c"), "c");
    EXPECT_EQ(t.Col, 2);
}

TEST(Teletype, Controls)
{
    struct Case {
        bool LfAddsCr;
        std::string Before;  // moves the cursor first
        std::string Text;
        std::string Expected;
        uint8_t Col;
    };
    const Case cases[] = {
        {true, "", "\b", "", 1},               // backspace stops at column 1
        {true, "abcd", "\b\b", "\b\b", 3},
        {true, "", "\n", "\n", 1},
        {true, "abcd", "\n", "\x1b" "D", 5},   // LF keeps the column: index, not CR LF
        {false, "abcd", "\n", "\n", 5},
        {true, "abcd", "\r\n", "\r\n", 1},
        {true, "ab", "\a", "\a", 3},
    };
    for (const Case& c : cases) {
        Teletype t = Start(true, c.LfAddsCr);
        Put(t, c.Before);
        EXPECT_EQ(Put(t, c.Text), c.Expected) << c.Before << "|" << c.Text;
        EXPECT_EQ(t.Col, c.Col);
    }
}

TEST(Teletype, RowStopsAtTheBottomLine)
{
    Teletype t = Start(true, true);
    Put(t, std::string(30, '\n'));
    EXPECT_EQ(t.Row, 25);
    Clear(t);
    EXPECT_EQ(t.Row, 1);
}

TEST(Teletype, Utf8GlyphsForTheWholeCodePage)
{
    struct Case {
        uint8_t Ch;
        const char* Expected;
    };
    const Case cases[] = {
        {0, " "}, {1, "\u263A"}, {16, "\u25BA"}, {27, "\u2190"}, {'A', "A"},
        {127, "\u2302"}, {128, "\u00C7"}, {155, "\u00A2"}, {196, "\u2500"}, {255, "\u00A0"},
    };
    for (const Case& c : cases) {
        Teletype t = Start(true, true);
        EXPECT_EQ(Put(t, std::string(1, char(c.Ch))), c.Expected) << int(c.Ch);
        EXPECT_EQ(t.Col, 2);
    }
}

// No byte of a BBS text reaches a CP437 terminal as a control: the glyphs
// go out as they are, the codes a terminal or a modem line acts on are drawn
// as look-alikes.
TEST(Teletype, RawBytesNeverActAsControls)
{
    const std::string acting = std::string("\0\x05\x09\x0b\x0c\x0e\x0f\x11\x13\x18\x1a\x1b\x7f", 13);
    for (int ch = 0; ch < 256; ++ch) {
        if (ch == 7 || ch == 8 || ch == 10 || ch == 13) continue;
        Teletype t = Start(false, true);
        std::string out = Put(t, std::string(1, char(ch)));
        ASSERT_EQ(out.size(), 1u) << ch;
        uint8_t b = uint8_t(out[0]);
        if (acting.find(char(ch)) != std::string::npos) {
            EXPECT_TRUE(b >= 32 && b < 127) << ch;
        } else {
            EXPECT_EQ(b, ch);
        }
    }
    Teletype t = Start(false, true);
    EXPECT_EQ(Put(t, std::string("\0\x10\x1b\x18\x11\x13\x01", 7)), std::string(" \x10<^<!\x01"));
}

// A BBS text's glyphs: the line controls too are drawn, in both modes, and
// the cursor moves on one column for each.
TEST(Teletype, GlyphsOfTheLineControls)
{
    const struct {
        uint8_t Ch;
        const char* Utf8;
    } cases[] = {{7, "\xe2\x80\xa2"}, {8, "\xe2\x97\x98"}, {10, "\xe2\x97\x99"}, {13, "\xe2\x99\xaa"}};
    for (const auto& c : cases) {
        for (bool utf8 : {true, false}) {
            Teletype t = Start(utf8, true);
            char out[TeletypeMax];
            std::string sent(out, TeletypeGlyph(t, c.Ch, out));
            if (utf8) {
                EXPECT_EQ(sent, c.Utf8) << int(c.Ch);
            } else {
                ASSERT_EQ(sent.size(), 1u) << int(c.Ch);
                EXPECT_TRUE(sent[0] >= 32 && sent[0] < 127) << int(c.Ch);
            }
            EXPECT_EQ(t.Col, 2) << int(c.Ch);
            EXPECT_EQ(t.Row, 1) << int(c.Ch);
        }
    }
}

TEST(Teletype, ColoursGoOutOnceBeforeTheFirstGlyphThatNeedsThem)
{
    Teletype t = Start(true, true);
    EXPECT_EQ(Put(t, "a"), "a");            // the terminal's own colours
    TeletypeForeground(t, 11);
    TeletypeForeground(t, 14);              // only the last one counts
    EXPECT_EQ(Put(t, "\r\n"), "\r\n");      // controls draw nothing
    EXPECT_EQ(Put(t, "bc"), "\x1b[1;25;33mbc");  // nothing assumed of the pen
    TeletypeForeground(t, 14);
    EXPECT_EQ(Put(t, "d"), "d");
    TeletypeForeground(t, 16 + 6);          // blink, brown
    EXPECT_EQ(Put(t, "e"), "\x1b[22;5me");
    TeletypeBackground(t, 9);               // mod 8: blue
    EXPECT_EQ(Clear(t), "\x1b[44m\x1b[2J\x1b[H");
    EXPECT_EQ(t.Col, 1);
    EXPECT_EQ(Clear(t), "\x1b[2J\x1b[H");
}

TEST(Teletype, SyncPenBringsTheLastColourOut)
{
    Teletype t = Start(true, true);
    char seq[TeletypeMax];
    EXPECT_EQ(TeletypeSyncPen(t, seq), 0u);
    TeletypeForeground(t, 11);
    Put(t, "x");
    TeletypeForeground(t, 7);
    TeletypeBackground(t, 0);
    EXPECT_EQ(std::string(seq, TeletypeSyncPen(t, seq)), "\x1b[0;37;40m");
    EXPECT_EQ(TeletypeSyncPen(t, seq), 0u);
}

// Blanks over cells still blank since the clear, in the clear's background,
// are crossed with a cursor move where that is shorter than the blanks.
TEST(Teletype, BlanksLeftByTheClearAreCrossed)
{
    struct Case {
        const char* What;
        bool Cleared;
        std::string Before;  // written after the clear (or the start), then CR
        std::string Text;
        std::string Expected;
    };
    const std::string ten(10, ' '), four(4, ' '), five(5, ' ');
    const Case cases[] = {
        {"a long run: a move", true, "", "ab" + ten + "c", "ab\x1b[10Cc"},
        {"five: a move", true, "", "a" + five + "c", "a\x1b[5Cc"},
        {"four: the spaces are no longer", true, "", "a" + four + "c", "a" + four + "c"},
        {"one: a space", true, "", "a b", "a b"},
        {"no clear: written", false, "", "a" + ten + "c", "a" + ten + "c"},
        {"over cells written since: written", true, std::string(12, 'x'), ten + "c", ten + "c"},
        {"only the written cells are written", true, "xx", "  " + ten + "c", "  \x1b[10Cc"},
        {"a CR drops the move", true, "", "a" + ten + "\r", "a\r"},
        {"a LF takes it first", true, "", "a" + ten + "\n", "a\x1b[10C\x1b" "D"},
        {"to the end of the line: CR LF only", true, "", "a" + std::string(79, ' ') + "b", "a\r\nb"},
    };
    for (const Case& c : cases) {
        Teletype t = Start(true, true);
        if (c.Cleared) Clear(t);
        if (!c.Before.empty()) Put(t, c.Before + "\r");
        EXPECT_EQ(Put(t, c.Text), c.Expected) << c.What;
    }
}

TEST(Teletype, CrossedBlanksNeedTheClearsBackground)
{
    Teletype t = Start(true, true);
    TeletypeBackground(t, 1);
    Clear(t);
    const std::string ten(10, ' ');
    EXPECT_EQ(Put(t, "a" + ten + "b"), "a\x1b[10Cb");  // blue, as cleared
    TeletypeBackground(t, 2);
    EXPECT_EQ(Put(t, ten + "c"), "\x1b[42m" + ten + "c");  // green: they must be painted
    TeletypeBackground(t, 1);
    TeletypeForeground(t, 14);  // another foreground on the same background: crossed
    EXPECT_EQ(Put(t, "\r\n" + ten + "d"), "\r\n\x1b[10C\x1b[0;1;33;44md");
}

TEST(Teletype, AScrollEndsTheFreshScreen)
{
    Teletype t = Start(true, false);
    Clear(t);
    Put(t, std::string(25, '\n'));
    const std::string ten(10, ' ');
    EXPECT_EQ(Put(t, ten + "x"), ten + "x");
}

TEST(Teletype, SettleSendsTheCrossedBlanks)
{
    Teletype t = Start(true, true);
    Clear(t);
    Put(t, "a" + std::string(6, ' '));
    char seq[TeletypeMax];
    EXPECT_EQ(std::string(seq, TeletypeSettle(t, seq)), "\x1b[6C");
    EXPECT_EQ(TeletypeSettle(t, seq), 0u);
    Put(t, "  ");
    EXPECT_EQ(std::string(seq, TeletypeSettle(t, seq)), "  ");
    EXPECT_EQ(t.Col, 10);
}
