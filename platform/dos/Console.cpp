// The console on the BIOS: characters through the video service's
// write-character call (INT 10h AH = 09h) with their attribute at the
// door's own cursor, the wrap at column 80 and the scroll done here as the
// BIOS teletype does them, keys through INT 16h, and break checking through
// break handlers of our own on INT 1Bh (Ctrl-Break) and INT 23h (DOS's
// Ctrl-C). Nothing is stored into video memory: a BBS that carries the
// screen to its caller sees every character go through the BIOS.
//
// A run of one character in one attribute on one line goes to the BIOS as
// one write-character call with its count, at the run's first cell, and the
// cursor is set once a run: a run is written when another character,
// a control, a clear, a key read, a delay or the end comes. The screen's
// rows come from the BIOS (43- and 50-line modes); the door's lines wrap at
// column 80, and the clear and the scroll span the BIOS's columns when the
// screen is wider, so no older text is left beside the door's.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"

extern "C" {
// Read and written by BreakHandler (Start.S).
volatile uint8_t BreakCheckOn = 1;
volatile uint8_t BreakSeen = 0;
void BreakHandler();
}

namespace {

const uint8_t Cols = 80;
const uint8_t SignalExitCode = 255;
const uint16_t ZeroFlag = 0x40;
const uint16_t BiosData = 0x0040;
const uint16_t KeyHeadAt = 0x001A;  // the keyboard buffer's next key and free slot
const uint16_t KeyTailAt = 0x001C;
const uint16_t ColumnsAt = 0x004A;
const uint16_t LastRowAt = 0x0084;  // rows - 1, kept by an EGA or later BIOS
const uint8_t MinRows = 25;
const uint8_t MaxRows = 60;

uint8_t Rows = MinRows;
uint8_t RightEdge = Cols - 1;  // the clear's and the scroll's last column
uint8_t Row = 0;  // the cursor, 0-based, after everything written
uint8_t Col = 0;
uint16_t BiosAt = 0;  // where the BIOS's cursor stands: row * 256 + column
uint8_t TextAttr = 0x07;
uint8_t Page = 0;
uint16_t PageHigh = 0;  // the page in the high byte, as BH takes it
uint8_t RunChar = 0;  // the run not yet written
uint8_t RunAttr = 0;
uint8_t RunLength = 0;
uint16_t RunAt = 0;   // its first cell, as BiosAt
bool ScanPending = false;  // the second half of an extended key
uint8_t PendingScan = 0;
bool Ending = false;       // the program ends: no more break exits

// The console's own BIOS calls, straight to the service, without the
// general register block. BP is kept around every call (some BIOSes lose it
// when the screen scrolls); SI and DI count as lost in all but the cursor
// set and the character write, which every run takes.
inline uint16_t Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "memory", "cc");
    return bx;
}

inline void VideoDraw(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}

inline uint16_t Keyboard(uint16_t ax, uint16_t* flags = nullptr)
{
    uint16_t f;
    asm volatile("int $0x16\n\tpushfw\n\tpopw %1" : "+a"(ax), "=r"(f) : : "memory", "cc");
    if (flags != nullptr) *flags = f;
    return ax;
}

inline void MoveBiosCursorTo(uint16_t at)
{
    if (at == BiosAt) return;
    VideoDraw(0x0200, PageHigh, 0, at);
    BiosAt = at;
}

void MoveBiosCursor() { MoveBiosCursorTo(RegMake(Row, Col)); }

// The run, written at its first cell (AH = 09h leaves the cursor there):
// the cursor set and the write as one piece, as nearly every run needs both.
__attribute__((always_inline)) inline void EmitRun()
{
    if (RunLength == 0) return;
    uint16_t ax = uint16_t(0x0900 | RunChar), bx = uint16_t(PageHigh | RunAttr), dx = RunAt;
    if (dx == BiosAt) {
        VideoDraw(ax, bx, RunLength, dx);
    } else {
        BiosAt = dx;
        uint16_t set = 0x0200, page = PageHigh;
        asm volatile("pushw %%bp\n\tint $0x10\n\tmovw %%si, %%ax\n\tmovw %%di, %%bx\n\tint $0x10\n\tpopw %%bp"
                     : "+a"(set), "+b"(page), "+d"(dx), "+S"(ax), "+D"(bx)
                     : "c"(uint16_t(RunLength))
                     : "memory", "cc");
    }
    RunLength = 0;
}

void WriteRun() { EmitRun(); }

// The screen and the cursor as everything written so far leaves them.
void Show()
{
    EmitRun();
    MoveBiosCursor();
}

// Down one line; below the bottom line the screen moves up one line and the
// new bottom line is blank in the current attribute.
void LineFeed()
{
    EmitRun();
    if (Row < Rows - 1)
        ++Row;
    else
        Video(0x0601, uint16_t(TextAttr << 8), 0x0000, RegMake(uint8_t(Rows - 1), RightEdge));
}

// A glyph that starts a run: the run before it is written. The cursor moves
// on, to the next line after column 80.
void StartRun(uint8_t ch)
{
    EmitRun();
    RunChar = ch;
    RunAttr = TextAttr;
    RunAt = RegMake(Row, Col);
    RunLength = 1;
    if (++Col == Cols) {
        LineFeed();
        Col = 0;
    }
    if (Ending) Show();
}

// The run takes `ch` when it is the run's glyph in the run's attribute and
// stays on the run's line. (After the end every character is shown at once,
// so no run is open then.)
__attribute__((always_inline)) inline bool Extended(uint8_t ch)
{
    if (ch != RunChar || TextAttr != RunAttr || RunLength == 0 || Col >= Cols - 1) return false;
    ++RunLength;
    ++Col;
    return true;
}

// Most characters lengthen the run, with break checking off: a few compares
// and no call.
__attribute__((always_inline)) inline bool Lengthened(uint8_t ch) { return BreakCheckOn == 0 && Extended(ch); }

// A break while checking is on ends the run: a Ctrl-Break or a DOS Ctrl-C
// that the handlers noted, or a Ctrl-C first in the keyboard buffer, which
// is looked at in the BIOS's data without a call.
void CheckBreak()
{
    if (Ending || BreakCheckOn == 0) return;
    bool seen = BreakSeen != 0;
    if (!seen) {
        uint16_t head = PeekWord(BiosData, KeyHeadAt);
        if (head != PeekWord(BiosData, KeyTailAt) && uint8_t(PeekWord(BiosData, head)) == 3) {
            Keyboard(0x0000);
            seen = true;
        }
    }
    if (seen) {
        BreakSeen = 0;
        DosExit(SignalExitCode);
    }
}

// The rows the BIOS keeps for an EGA or later adapter (INT 10h AH = 12h
// BL = 10h answers there), when the figure is a sane one; else 25.
uint8_t ScreenRows()
{
    if (uint8_t(Video(0x1200, 0x0010)) == 0x10) return MinRows;
    uint8_t rows = uint8_t(PeekWord(BiosData, LastRowAt) + 1);
    return rows >= MinRows && rows <= MaxRows ? rows : MinRows;
}

}  // namespace

void ConsoleFlush() { Show(); }

void ConsoleStart()
{
    Page = RegHi(Call(0x10, 0x0F00).BX);
    Rows = ScreenRows();
    uint8_t columns = uint8_t(PeekWord(BiosData, ColumnsAt));
    RightEdge = uint8_t((columns > Cols ? columns : Cols) - 1);
    PageHigh = uint16_t(Page << 8);
    BiosAt = Call(0x10, 0x0300, PageHigh).DX;
    Row = RegHi(BiosAt) < Rows ? RegHi(BiosAt) : uint8_t(Rows - 1);
    Col = RegLo(BiosAt) < Cols ? RegLo(BiosAt) : uint8_t(Cols - 1);
    RunLength = 0;
    TextAttr = RegHi(Call(0x10, 0x0800, PageHigh).AX);

    TakeVectors();
    BreakSeen = 0;
    BreakCheckOn = 1;
}

// What is written shows; the break handlers stay the door's until the
// process ends (Terminate hands them back); from here on a break no longer
// ends the run.
void ConsoleStop()
{
    Show();
    Ending = true;
}

void SetForeground(uint8_t colour)
{
    uint8_t fg = colour < 16 ? colour : uint8_t(0x80 | (colour & 0x0F));
    TextAttr = uint8_t((TextAttr & 0x70) | fg);
}

void SetBackground(uint8_t colour) { TextAttr = uint8_t((TextAttr & 0x8F) | ((colour & 0x07) << 4)); }

void ClearScreen()
{
    CheckBreak();
    WriteRun();
    Video(0x0600, uint16_t(TextAttr << 8), 0x0000, RegMake(uint8_t(Rows - 1), RightEdge));
    Row = 0;
    Col = 0;
    MoveBiosCursorTo(0);
}

uint8_t CursorColumn() { return uint8_t(Col + 1); }

namespace {

// A glyph at the cursor; the cursor moves on, to the next line after
// column 80.
__attribute__((noinline)) void Draw(uint8_t ch)
{
    if (BreakCheckOn != 0) CheckBreak();
    if (!Extended(ch)) StartRun(ch);
}

__attribute__((noinline)) void WriteControl(uint8_t ch)
{
    CheckBreak();
    switch (ch) {
    case 7:  // the bell sounds through the teletype, which leaves the cursor
        Show();
        Video(0x0E07, PageHigh);
        break;
    case 8:  // back one column, never past the left edge
        WriteRun();
        if (Col > 0) --Col;
        MoveBiosCursor();
        break;
    case 10:
        LineFeed();
        MoveBiosCursor();
        break;
    default:  // 13
        WriteRun();
        Col = 0;
        MoveBiosCursor();
        break;
    }
}

}  // namespace

void WriteChar(uint8_t ch)
{
    const uint16_t controls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    if (ch > 13) {
        if (!Lengthened(ch)) Draw(ch);
    } else if (((controls >> ch) & 1) != 0) {
        WriteControl(ch);
    } else {
        Draw(ch);
    }
}

void WriteGlyph(uint8_t ch)
{
    if (!Lengthened(ch)) Draw(ch);
}

namespace {

// HLT until the next interrupt, unless a key is in the BIOS's keyboard buffer
// already. Interrupts stay off from the look at the buffer to the halt (STI
// takes effect after the next instruction), so a key that comes after the
// poll ends the halt at once, not at the timer's next tick.
void HaltUnlessKey()
{
    asm volatile("movw %0, %%fs\n\tcli\n\tmovw %%fs:%c1, %%ax\n\tcmpw %%fs:%c2, %%ax\n\tjne 1f\n\tsti\n\thlt\n1:\tsti"
                 :
                 : "r"(BiosData), "i"(KeyHeadAt), "i"(KeyTailAt)
                 : "ax", "memory", "cc");
}

}  // namespace

// INT 16h AH = 00h gives the ASCII code in AL and the scan code in AH; AL 0
// (or E0h with a scan code) is an extended key. A Ctrl-Break leaves an empty
// word (0000h) in the buffer, which reads as 3. The wait polls the buffer
// and gives the slice up between polls; where no host took the slice, the
// processor halts until the next interrupt, which is the keyboard's own when
// the key comes.
uint8_t ReadKey()
{
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    Show();
    for (;;) {
        CheckBreak();
        uint16_t flags;
        Keyboard(0x0100, &flags);
        if ((flags & ZeroFlag) == 0) break;
        if (Idle()) HaltUnlessKey();
    }
    uint16_t key = Keyboard(0x0000);
    if (key == 0) return 3;
    uint8_t ascii = RegLo(key);
    if (ascii == 0 || (ascii == 0xE0 && RegHi(key) != 0)) {
        ScanPending = true;
        PendingScan = RegHi(key);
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
