// ANSI select-graphic-rendition sequences for the DOS text colours.
#pragma once
#include <stddef.h>
#include <stdint.h>

// What an SGR sequence sets on the terminal. DOS foreground 8-15 is the
// bright half of the palette, drawn as bold (the BBS convention). Colours
// are ANSI numbers (SGR 30 + Fg, 40 + Bg). Every field is -1 while it is as
// the terminal had it when the door started: not known, and not to be
// changed until the door sets it (a reset would lose it for good).
struct Pen {
    int8_t Fg;     // ANSI 0-7, or -1
    int8_t Bg;     // ANSI 0-7, or -1
    int8_t Bold;   // 0 or 1, or -1
    int8_t Blink;  // 0 or 1, or -1
};

// The terminal's pen when the door starts: nothing known.
const Pen StartPen = {-1, -1, -1, -1};

inline bool SamePen(const Pen& a, const Pen& b)
{
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Blink == b.Blink;
}

// The pen that draws DOS foreground `fg` (0-15, or -1 before the door set
// one) with `blink`, on DOS background `bg` (0-7, or -1 before the door set one).
Pen PenFor(int8_t fg, bool blink, int8_t bg);

// The longest sequence BuildSgr writes: ESC [ 22;25;3x;4x m.
const size_t SgrMax = 16;

// Writes to `out` the shortest SGR sequence that takes the terminal's pen
// from `from` to `to` and returns its length; 0 (nothing written) when the
// pens are the same. Every attribute is set by one parameter in one CSI.
// Normal intensity and blink off come from SGR 22 and 25, or from a reset
// (SGR 0) followed by whatever else the reset took away, whichever is
// shorter (22 and 25 when they tie); a reset is never used while `to`
// keeps anything as the terminal had it.
size_t BuildSgr(const Pen& from, const Pen& to, char* out);
