// The quoting of texts in the sysop's log line: the only quote is the
// closing one, no byte can end or start a line, and every "\x" is an escape.
#include <gtest/gtest.h>
#include <string>
#include "platform/posix/SysopLog.h"

namespace {

std::string Quoted(const std::string& text, size_t room = 256)
{
    std::string out(room, '?');
    size_t len = QuoteForLog(&out[0], room, 0, text.data(), text.size());
    EXPECT_EQ(out[len], 0);
    return out.substr(0, len);
}

TEST(SysopLogQuote, EscapesWhatCouldForgeOrHideALine)
{
    const struct {
        const char* What;
        std::string Text;
        std::string Quoted;
    } cases[] = {
        {"a DOS path as written", R"(C:\SL\DATA\)", R"("C:\SL\DATA\")"},
        {"CR, LF, ESC, DEL", "a\r\nb\x1b[2K\x7f", R"("a\x0D\x0Ab\x1B[2K\x7F")"},
        {"a quote", "say \"hi\"", R"("say \x22hi\x22")"},
        {"a backslash before an x, either case", R"(\x41\X)", R"("\x5Cx41\x5CX")"},
        {"a NUL", std::string("a\0b", 3), R"("a\x00b")"},
        {"valid UTF-8 as it is", "M\xC3\xBCller \xE2\x94\x80 \xF0\x9F\x98\x80", "\"M\xC3\xBCller \xE2\x94\x80 \xF0\x9F\x98\x80\""},
        {"CP437 bytes, not UTF-8", "\x81\xC4 \xB3", R"("\x81\xC4 \xB3")"},
        {"a C1 control in UTF-8", "\xC2\x9B" "2J", R"("\xC2\x9B2J")"},
        {"an overlong form and a surrogate", "\xC0\xAF\xED\xA0\x80", R"("\xC0\xAF\xED\xA0\x80")"},
        {"a sequence cut short", "\xE2\x94", R"("\xE2\x94")"},
        {"empty", "", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.Text), c.Quoted) << c.What;
}

TEST(SysopLogQuote, ACutTextIsStillClosed)
{
    // Room for the quotes, the zero and a few bytes: an escape is never split.
    EXPECT_EQ(Quoted("abcdefgh", 8), R"("abcde")");
    EXPECT_EQ(Quoted("ab\ncd", 8), R"("ab")");
    EXPECT_EQ(Quoted("ab\ncd", 9), R"("ab\x0A")");
    EXPECT_EQ(Quoted("\xC3\xBC\xC3\xBC\xC3\xBC", 8), "\"\xC3\xBC\xC3\xBC\"");
    // Appended after what is there; no room at all leaves it as it was.
    char out[16] = "ab";
    EXPECT_EQ(QuoteForLog(out, sizeof out, 2, "c", 1), 5u);
    EXPECT_STREQ(out, "ab\"c\"");
    EXPECT_EQ(QuoteForLog(out, 6, 5, "d", 1), 5u);
}


std::string QuotedEnd(const std::string& text, size_t most)
{
    std::string out(most + 64, '?');
    size_t len = QuoteEndForLog(&out[0], out.size(), 0, text.data(), text.size(), most);
    EXPECT_EQ(out[len], 0);
    return out.substr(0, len);
}

TEST(SysopLogQuote, ALongTextKeepsItsEndAndSaysSo)
{
    const struct {
        const char* What;
        std::string Text;
        size_t Most;
        std::string Quoted;
    } cases[] = {
        {"one that fits: as it is", "/srv/sl", 9, R"("/srv/sl")"},
        {"one byte too long", "/srv/sl", 8, R"("srv/sl" (its last 6 of 7 bytes))"},
        {"much too long", std::string(3000, 'd') + "/BBS", 12, R"("dddddd/BBS" (its last 10 of 3004 bytes))"},
        {"escapes count as four", "ab\ncd", 8, R"("\x0Acd" (its last 3 of 5 bytes))"},
        {"a character is never split", "x\xC3\xBC\xC3\xBCy", 6, "\"\xC3\xBCy\" (its last 3 of 6 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedEnd(c.Text, c.Most), c.Quoted) << c.What;
        EXPECT_EQ(QuotedSize(c.Text.data(), c.Text.size()), Quoted(c.Text, 8192).size()) << c.What;
    }
}

}  // namespace
