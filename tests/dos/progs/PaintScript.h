// One scripted paint through the console's writes, for the DOS console and
// the fake one alike: runs of one glyph across column 80 and up to it, the
// same glyph in another colour, controls among runs (the back step at the
// left edge and inside a run, the bell, carriage return, line feed), the
// controls as glyphs, numbers in widths, single glyphs, both with break
// checking off and on, and lines enough to scroll the screen several times,
// a run wrapping on the bottom line among them. `stop` is called before the
// last lines (the DOS console's end, after which everything shows at once).
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

// Where the script leaves the cursor, 1-based.
const int PaintCursorRow = 25;
const int PaintCursorCol = 13;

inline void PaintRepeated(uint8_t ch, size_t count)
{
    uint8_t chars[200];
    for (size_t i = 0; i < count; ++i) chars[i] = ch;
    WriteChars(chars, count);
}

inline void PaintScriptPart(int pass)
{
    PaintRepeated('x', 100);  // from column 1 over the end of the line
    SetForeground(12);
    PaintRepeated('x', 5);  // the same glyph in another colour
    static const uint8_t mixed[] = {'a', 'b', 8, 8, 'c', 'd', 7, 'd', 'd', 13, 'Z', 10, 8, 8, 8, 'q', 'q', 8, 'r'};
    WriteChars(mixed, sizeof mixed);
    static const uint8_t controls[] = {7, 8, 10, 13, 'a', 'a', 10, 10};
    WriteGlyphs(controls, sizeof controls);
    WriteLineEnd();
    SetForeground(10);
    PaintRepeated('-', 80);  // exactly to the line's end: the wrap, then the line end
    WriteLineEnd();
    WriteInt(0, 3);
    WriteInt(-7, 4);
    WriteInt(INT32_MIN, 12);
    WriteInt(INT32_MAX);
    WriteInt(1234567, 2);
    WriteCharW('*', 3);
    WriteChar('y');
    WriteGlyph('y');
    WriteGlyph(13);
    WriteChar('y');
    PaintRepeated(' ', 70 - pass);  // up to column 79 or 80, then a glyph
    WriteChar('E');
    PaintRepeated('E', 3);
    WriteLineEnd();
}

inline void PaintScript(void (*stop)())
{
    SetBreakCheck(false);
    SetBackground(1);
    SetForeground(14);
    ClearScreen();
    PaintScriptPart(0);
    SetBreakCheck(true);
    SetForeground(11);
    PaintScriptPart(1);
    SetBreakCheck(false);
    for (int i = 0; i < 12; ++i) {
        SetBackground(uint8_t(i % 8));
        SetForeground(uint8_t(15 - i % 16));
        WriteCStr("line ");
        WriteInt(i, 3);
        PaintRepeated(uint8_t('A' + i), size_t(i * 7));
        WriteLineEnd();
    }
    SetBackground(4);
    PaintRepeated('#', 75);
    PaintRepeated('%', 10);  // wraps on the bottom line: the screen moves up
    stop();
    SetForeground(2);
    PaintRepeated('&', 3);
    WriteChar(8);
    WriteChar('!');
    WriteChar(7);
    WriteGlyphs(reinterpret_cast<const uint8_t*>("tail"), 4);
}
