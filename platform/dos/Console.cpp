// The console on the BIOS: characters through the video service's
// write-character call (INT 10h AH = 09h) with their attribute at the
// door's own cursor, the wrap at column 80 and the scroll done here as the
// BIOS teletype does them, keys through INT 16h, and break checking through
// break handlers of our own on INT 1Bh (Ctrl-Break) and INT 23h (DOS's
// Ctrl-C). Nothing is stored into video memory: a BBS that carries the
// screen to its caller sees every character go through the BIOS.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"

extern "C" {
// Read and written by BreakHandler (Start.S).
volatile uint8_t BreakCheckOn = 1;
volatile uint8_t BreakSeen = 0;
void BreakHandler();
}

namespace {

const uint8_t Rows = 25;
const uint8_t Cols = 80;
const uint8_t SignalExitCode = 255;
const uint16_t ZeroFlag = 0x40;

uint8_t Row = 0;  // the cursor, 0-based
uint8_t Col = 0;
uint8_t TextAttr = 0x07;
uint8_t Page = 0;
bool ScanPending = false;  // the second half of an extended key
uint8_t PendingScan = 0;
bool Ending = false;       // the program ends: no more break exits

void SetCursor() { Call(0x10, 0x0200, uint16_t(Page << 8), 0, RegMake(Row, Col)); }

// Down one line; below the bottom line the screen moves up one line and the
// new bottom line is blank in the current attribute.
void LineFeed()
{
    if (Row < Rows - 1)
        ++Row;
    else
        Call(0x10, 0x0601, uint16_t(TextAttr << 8), 0x0000, RegMake(Rows - 1, Cols - 1));
}

// A glyph at the cursor; the cursor moves on, to the next line after column 80.
void Draw(uint8_t ch)
{
    Call(0x10, RegMake(0x09, ch), RegMake(Page, TextAttr), 1);
    if (++Col == Cols) {
        Col = 0;
        LineFeed();
    }
    SetCursor();
}

// A break while checking is on ends the run: a Ctrl-Break or a DOS Ctrl-C
// that the handlers noted, or a Ctrl-C waiting in the keyboard buffer.
void CheckBreak()
{
    if (Ending || BreakCheckOn == 0) return;
    bool seen = BreakSeen != 0;
    if (!seen) {
        Registers r = Call(0x16, 0x0100);
        if ((r.Flags & ZeroFlag) == 0 && RegLo(r.AX) == 3) {
            Call(0x16, 0x0000);
            seen = true;
        }
    }
    if (seen) {
        BreakSeen = 0;
        DosExit(SignalExitCode);
    }
}

}  // namespace

void ConsoleStart()
{
    Page = RegHi(Call(0x10, 0x0F00).BX);
    Registers at = Call(0x10, 0x0300, uint16_t(Page << 8));
    Row = RegHi(at.DX) < Rows ? RegHi(at.DX) : Rows - 1;
    Col = RegLo(at.DX) < Cols ? RegLo(at.DX) : Cols - 1;
    TextAttr = RegHi(Call(0x10, 0x0800, uint16_t(Page << 8)).AX);

    TakeVectors();
    BreakSeen = 0;
    BreakCheckOn = 1;
}

// The break handlers stay the door's until the process ends (Terminate
// hands them back); from here on a break no longer ends the run.
void ConsoleStop() { Ending = true; }

void SetForeground(uint8_t colour)
{
    uint8_t fg = colour < 16 ? colour : uint8_t(0x80 | (colour & 0x0F));
    TextAttr = uint8_t((TextAttr & 0x70) | fg);
}

void SetBackground(uint8_t colour) { TextAttr = uint8_t((TextAttr & 0x8F) | ((colour & 0x07) << 4)); }

void ClearScreen()
{
    CheckBreak();
    Call(0x10, 0x0600, uint16_t(TextAttr << 8), 0x0000, RegMake(Rows - 1, Cols - 1));
    Row = 0;
    Col = 0;
    SetCursor();
}

uint8_t CursorColumn() { return uint8_t(Col + 1); }

void WriteChar(uint8_t ch)
{
    CheckBreak();
    switch (ch) {
    case 7:  // the bell sounds through the teletype, which leaves the cursor
        Call(0x10, 0x0E07, uint16_t(Page << 8));
        break;
    case 8:  // back one column, never past the left edge
        if (Col > 0) --Col;
        SetCursor();
        break;
    case 10:
        LineFeed();
        SetCursor();
        break;
    case 13:
        Col = 0;
        SetCursor();
        break;
    default:
        Draw(ch);
        break;
    }
}

void WriteGlyph(uint8_t ch)
{
    CheckBreak();
    Draw(ch);
}

// INT 16h AH = 00h gives the ASCII code in AL and the scan code in AH; AL 0
// (or E0h with a scan code) is an extended key. A Ctrl-Break leaves an empty
// word (0000h) in the buffer, which reads as 3. The wait polls the buffer
// and gives the slice up between polls.
uint8_t ReadKey()
{
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    for (;;) {
        CheckBreak();
        Registers r = Call(0x16, 0x0100);
        if ((r.Flags & ZeroFlag) == 0) break;
        Idle(true);
    }
    Registers key = Call(0x16, 0x0000);
    if (key.AX == 0) return 3;
    uint8_t ascii = RegLo(key.AX);
    if (ascii == 0 || (ascii == 0xE0 && RegHi(key.AX) != 0)) {
        ScanPending = true;
        PendingScan = RegHi(key.AX);
        return 0;
    }
    return ascii;
}

void SetBreakCheck(bool on)
{
    BreakCheckOn = on ? 1 : 0;
    if (!on) BreakSeen = 0;
}

// The console never stores into video memory, so there is nothing to switch.
void SetDirectOutput(bool) {}
