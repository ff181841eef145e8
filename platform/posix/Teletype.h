// The DOS teletype on an ANSI terminal: what bytes each character becomes.
//
// The host tracks the cursor itself and wraps at column 80 as the BIOS
// teletype does, so the layout does not depend on the terminal's width or
// on how it wraps at its last column (its own auto-wrap is off while the
// door runs). Nothing here does I/O: the console glues it to stdout.
//
// Blanks on a freshly cleared screen: the clear painted every cell blank in
// the pen's background, so a blank written over a cell that is still blank
// since the clear, in that same background, looks the same as the cell
// already does. Such blanks are crossed with a cursor move (CSI n C) where
// that is shorter than writing them. A space's foreground does not show, so
// the cell keeps the clear's foreground; only cells untouched since the
// clear count, and a scroll ends it (the new line's colours are the
// terminal's business).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/posix/Sgr.h"

struct Teletype {
    uint8_t Col;     // 1-80
    uint8_t Row;     // 1-25
    int8_t Fg;       // the door's foreground 0-15; -1 until it sets one
    bool Blink;
    int8_t Bg;       // the door's background 0-7; -1 until it sets one
    bool Utf8;       // glyphs go out as UTF-8, else as CP437 bytes
    bool LfAddsCr;   // the terminal turns LF into CR LF (tty with ONLCR)
    Pen Shown;       // the pen the terminal has now
    bool Fresh;      // cleared, and not scrolled since
    int8_t ClearBg;  // the background the clear painted (a Pen's Bg)
    uint8_t Skipped; // blanks crossed since the last bytes sent, on this line
    uint8_t Written[25][10];  // a bit a cell: written since the clear
};

// The most bytes one call below writes: the blanks crossed before it, a pen
// change, a glyph, CR LF.
const size_t TeletypeSkipMax = 5;
const size_t TeletypeMax = TeletypeSkipMax + SgrMax + 3 + 2;

// Cursor at 1,1, the colours as the terminal has them, nothing sent yet.
void TeletypeStart(Teletype& t, bool utf8, bool lfAddsCr);
// Below 16: that colour, blink off. 16 and above: colour mod 16, blink on.
void TeletypeForeground(Teletype& t, uint8_t colour);
// Colour mod 8.
void TeletypeBackground(Teletype& t, uint8_t colour);
// One character at the cursor: 7, 8, 10 and 13 act as controls, every other
// code is drawn in the door's colours. Returns the bytes written to `out`.
size_t TeletypeChar(Teletype& t, uint8_t ch, char* out);
// One character drawn as its glyph, 7, 8, 10 and 13 included.
size_t TeletypeGlyph(Teletype& t, uint8_t ch, char* out);
// Erase in the door's colours and home the cursor.
size_t TeletypeClear(Teletype& t, char* out);
// The pen change that brings the terminal to the door's colours, if any.
size_t TeletypeSyncPen(Teletype& t, char* out);
// Brings the terminal's cursor to the door's: the blanks crossed and not
// yet sent (before a wait, and at the end).
size_t TeletypeSettle(Teletype& t, char* out);
