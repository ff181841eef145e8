// Characters to terminal bytes: controls, CP437 glyphs, wrap, colours.
#include "platform/posix/Teletype.h"
#include "platform/common/Common.h"

namespace {

const uint8_t LastColumn = 80;
const uint8_t LastRow = 25;

// Without UTF-8 the bytes go out as CP437 for a CP437 terminal (the BBS
// terminal programs), which draws 32-126 and 128-255 as glyphs, and also the
// pictograms below 32 that no terminal or modem line acts on, such as 16,
// the separator's triangle. The codes that would act, as terminal controls
// (NUL, ENQ, TAB, VT, FF, SO, SI, CAN, SUB, ESC, DEL) or as flow control on a
// modem line (XON 17, XOFF 19), are drawn as the nearest ASCII look-alike
// instead, so no text in a BBS file can control the caller's line. So are
// 7, 8, 10 and 13 when a BBS text has them drawn as glyphs.
const char ActingLowGlyphs[32] = {
    ' ', 0,   0,   0,   0,   '.', 0,   '.',   //  0-7   NUL blank, ENQ, BEL bullet
    '.', 'o', '.', '.', '.', '.', '.', '*',   //  8-15  BS, TAB circle, LF, VT, FF, CR, SO, SI sun
    0,   '<', 0,   '!', 0,   0,   0,   0,     // 16-23  XON pointer, XOFF double bang
    '^', 0,   '>', '<', 0,   0,   0,   0,     // 24-31  CAN up, SUB right, ESC left
};
const char SafeDelGlyph = '^';                // 127, the house

size_t Glyph(const Teletype& t, uint8_t ch, char* out)
{
    if (t.Utf8) return size_t(Cp437ToUtf8(ch, out));
    if (ch < 32 && ActingLowGlyphs[ch] != 0)
        out[0] = ActingLowGlyphs[ch];
    else if (ch == 127)
        out[0] = SafeDelGlyph;
    else
        out[0] = char(ch);
    return 1;
}

void Down(Teletype& t)
{
    if (t.Row < LastRow)
        ++t.Row;
    else
        t.Fresh = false;  // scrolled
}

bool WrittenSinceClear(const Teletype& t)
{
    return (t.Written[t.Row - 1][(t.Col - 1) / 8] >> ((t.Col - 1) % 8)) & 1;
}

void MarkWritten(Teletype& t) { t.Written[t.Row - 1][(t.Col - 1) / 8] |= uint8_t(1u << ((t.Col - 1) % 8)); }

// CSI n C for `count` columns.
size_t CursorForward(uint8_t count, char* out)
{
    size_t n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    if (count >= 10) out[n++] = char('0' + count / 10);
    if (count > 1) out[n++] = char('0' + count % 10);
    out[n++] = 'C';
    return n;
}

// Sends the blanks crossed: as spaces in the terminal's pen when that pen
// paints the clear's background and the spaces are not longer, else as a
// cursor move.
size_t SendSkipped(Teletype& t, char* out)
{
    uint8_t count = t.Skipped;
    if (count == 0) return 0;
    t.Skipped = 0;
    char move[TeletypeSkipMax];
    size_t moveLen = CursorForward(count, move);
    if (count <= moveLen && t.Shown.Bg == t.ClearBg) {
        for (uint8_t i = 0; i < count; ++i) out[i] = ' ';
        return count;
    }
    for (size_t i = 0; i < moveLen; ++i) out[i] = move[i];
    return moveLen;
}

}  // namespace

void TeletypeStart(Teletype& t, bool utf8, bool lfAddsCr)
{
    t.Col = 1;
    t.Row = 1;
    t.Fg = -1;
    t.Blink = false;
    t.Bg = -1;
    t.Utf8 = utf8;
    t.LfAddsCr = lfAddsCr;
    t.Shown = StartPen;
    t.Fresh = false;
    t.ClearBg = -1;
    t.Skipped = 0;
}

void TeletypeForeground(Teletype& t, uint8_t colour)
{
    t.Fg = int8_t(colour & 15);
    t.Blink = colour >= 16;
}

void TeletypeBackground(Teletype& t, uint8_t colour) { t.Bg = int8_t(colour & 7); }

size_t TeletypeSyncPen(Teletype& t, char* out)
{
    Pen wanted = PenFor(t.Fg, t.Blink, t.Bg);
    size_t n = BuildSgr(t.Shown, wanted, out);
    t.Shown = wanted;
    return n;
}

size_t TeletypeSettle(Teletype& t, char* out) { return SendSkipped(t, out); }

size_t TeletypeChar(Teletype& t, uint8_t ch, char* out)
{
    size_t n = 0;
    switch (ch) {
    case 7:
        out[0] = '\a';
        return 1;
    case 8:
        // The teletype's backspace stops at column 1.
        if (t.Col == 1) return 0;
        n = SendSkipped(t, out);
        --t.Col;
        out[n++] = '\b';
        return n;
    case 10:
        n = SendSkipped(t, out);
        Down(t);
        // A line feed keeps the column. A terminal that adds CR to LF gets
        // an index (ESC D) instead, unless the cursor is in column 1 anyway.
        if (t.Col > 1 && t.LfAddsCr) {
            out[n++] = '\x1b';
            out[n++] = 'D';
            return n;
        }
        out[n++] = '\n';
        return n;
    case 13:
        t.Skipped = 0;  // the cursor goes to column 1 whatever was crossed
        t.Col = 1;
        out[0] = '\r';
        return 1;
    default:
        break;
    }
    return TeletypeGlyph(t, ch, out);
}

size_t TeletypeGlyph(Teletype& t, uint8_t ch, char* out)
{
    size_t n = 0;
    bool blank = ch == ' ' || ch == 0;  // both are drawn as a space
    Pen wanted = PenFor(t.Fg, t.Blink, t.Bg);
    if (blank && t.Fresh && !WrittenSinceClear(t) && wanted.Bg == t.ClearBg) {
        ++t.Skipped;
    } else {
        if (t.Skipped > 0) {
            // Spaces in this glyph's own pen cost no more than in the
            // terminal's, and the pen change is due anyway.
            char move[TeletypeSkipMax];
            if (t.Skipped <= CursorForward(t.Skipped, move) && wanted.Bg == t.ClearBg) n = TeletypeSyncPen(t, out);
            n += SendSkipped(t, out + n);
        }
        n += TeletypeSyncPen(t, out + n);
        n += Glyph(t, ch, out + n);
        if (t.Fresh) MarkWritten(t);
    }
    if (t.Col < LastColumn) {
        ++t.Col;
        return n;
    }
    // The glyph in column 80 leaves the cursor on the next line, at once.
    t.Skipped = 0;
    out[n++] = '\r';
    out[n++] = '\n';
    t.Col = 1;
    Down(t);
    return n;
}

size_t TeletypeClear(Teletype& t, char* out)
{
    size_t n = TeletypeSyncPen(t, out);
    const char erase[] = "\x1b[2J\x1b[H";
    for (size_t i = 0; i + 1 < sizeof erase; ++i) out[n++] = erase[i];
    t.Col = 1;
    t.Row = 1;
    t.Fresh = true;
    t.ClearBg = t.Shown.Bg;
    t.Skipped = 0;
    for (auto& row : t.Written)
        for (uint8_t& bits : row) bits = 0;
    return n;
}
