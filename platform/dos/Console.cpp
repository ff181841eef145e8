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
// a control, a clear, a key read, a delay or the end comes. The BIOS's
// cursor is set only where a run starts and before a clear or a wait, so a
// line end costs no call of its own; after the end everything shows at
// once. Texts come whole (WriteChars, WriteGlyphs) and go through one loop
// without a call a character. The screen's rows come from the BIOS (43- and 50-line modes); the door's lines wrap at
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
uint16_t TextAttr = 0x07;  // an attribute, in a word as RunAttr is
uint8_t Page = 0;
uint16_t PageHigh = 0;  // the page in the high byte, as BH takes it
const uint16_t NoRun = 0x100;   // above every attribute
uint8_t RunChar = 0;            // the run not yet written: its character,
uint16_t RunAttr = NoRun;       // its attribute (NoRun while there is none)
uint8_t RunCol = 0;             // and its first column; it ends at the cursor
bool ScanPending = false;  // the second half of an extended key
uint8_t PendingScan = 0;
bool Ending = false;       // the program ends: no more break exits

// The console's own BIOS calls, straight to the service, without the
// general register block. Every input register is loaded for each call,
// and nothing is taken as kept across one but the segment registers and
// SP: some video BIOSes change BP, SI and DI, which no service returns. BP
// (all 32 bits of it) is saved around the call; every other general
// register counts as changed.
inline uint16_t Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "si", "di", "memory", "cc");
    return bx;
}

inline uint16_t Keyboard(uint16_t ax, uint16_t* flags = nullptr)
{
    uint16_t f;
    asm volatile("pushl %%ebp\n\tint $0x16\n\tpushfw\n\tpopw %%bx\n\tpopl %%ebp"
                 : "+a"(ax), "=b"(f)
                 :
                 : "cx", "dx", "si", "di", "memory", "cc");
    if (flags != nullptr) *flags = f;
    return ax;
}

__attribute__((always_inline)) inline void MoveBiosCursorTo(uint16_t at)
{
    if (at == BiosAt) return;
    Video(0x0200, PageHigh, 0, at);
    BiosAt = at;
}

void MoveBiosCursor() { MoveBiosCursorTo(RegMake(Row, Col)); }

// `count` cells of the character and attribute of AX and BX (AH = 09h) at
// `at`, the cursor set there first (AH = 02h) unless the BIOS's stands
// there: the two calls as one piece, as nearly every run needs both. The
// write's AX, BX and CX wait on the stack while the cursor is set, and are
// loaded from there for the write.
__attribute__((always_inline)) inline void WriteCells(uint16_t at, uint16_t ax, uint16_t bx, uint16_t count)
{
    if (at == BiosAt) {
        Video(ax, bx, count);
        return;
    }
    BiosAt = at;
    uint16_t page = PageHigh;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%cx\n\tpushw %%di\n\tpushw %%ax\n\t"
                 "movw $0x0200, %%ax\n\tint $0x10\n\t"
                 "popw %%ax\n\tpopw %%bx\n\tpopw %%cx\n\tint $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(page), "+c"(count), "+d"(at), "+D"(bx)
                 :
                 : "si", "memory", "cc");
}

// The run, written at its first cell with its count (AH = 09h leaves the
// cursor there, which is where the BIOS's cursor stays).
__attribute__((always_inline)) inline void EmitRun()
{
    if (RunAttr == NoRun) return;
    uint16_t attr = RunAttr;
    RunAttr = NoRun;
    WriteCells(RegMake(Row, RunCol), uint16_t(0x0900 | RunChar), uint16_t(PageHigh | attr), uint16_t(Col - RunCol));
}

void WriteRun() { EmitRun(); }

// The screen and the cursor as everything written so far leaves them.
void Show()
{
    WriteRun();
    MoveBiosCursor();
}

// Down one line; below the bottom line the screen moves up one line and the
// new bottom line is blank in the current attribute.
void LineFeed()
{
    WriteRun();
    if (Row < Rows - 1)
        ++Row;
    else
        Video(0x0601, uint16_t(TextAttr << 8), 0x0000, RegMake(uint8_t(Rows - 1), RightEdge));
}

// The cursor one column on, to the next line after column 80.
__attribute__((always_inline)) inline void Advance()
{
    if (++Col == Cols) {
        LineFeed();
        Col = 0;
    }
}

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

// A glyph that the open run does not take: the run is written and the
// glyph starts one of its own. (Inlined into the loop that writes texts, so
// that a run costs no call of its own.)
__attribute__((always_inline)) inline void StartRun(uint8_t ch)
{
    uint16_t attr = RunAttr;
    uint8_t from = RunCol, last = RunChar;
    RunChar = ch;
    RunAttr = TextAttr;
    RunCol = Col;
    if (attr != NoRun)
        WriteCells(RegMake(Row, from), uint16_t(0x0900 | last), uint16_t(PageHigh | attr), uint16_t(Col - from));
    Advance();
}

// A glyph while break checking is on or after the end: a break ends the
// run here; after the end every glyph is shown at once, so no run is open
// then.
__attribute__((noinline)) void DrawChecked(uint8_t ch)
{
    CheckBreak();
    if (ch == RunChar && TextAttr == RunAttr) {
        Advance();
    } else {
        StartRun(ch);
        if (Ending) Show();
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
    RunAttr = NoRun;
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
    Show();
    Video(0x0600, uint16_t(TextAttr << 8), 0x0000, RegMake(uint8_t(Rows - 1), RightEdge));
    Row = 0;
    Col = 0;
}

uint8_t CursorColumn() { return uint8_t(Col + 1); }

namespace {

// The controls move the door's cursor only; the BIOS's follows with the
// next run, clear or wait (after the end, at once).
__attribute__((noinline)) void WriteControl(uint8_t ch)
{
    if (BreakCheckOn != 0) CheckBreak();
    switch (ch) {
    case 7:  // the bell sounds through the teletype, which leaves the cursor
        Show();
        Video(0x0E07, PageHigh);
        break;
    case 8:  // back one column, never past the left edge
        WriteRun();
        if (Col > 0) --Col;
        break;
    case 10:
        LineFeed();
        break;
    default:  // 13
        WriteRun();
        Col = 0;
        break;
    }
    if (Ending) MoveBiosCursor();
}

inline bool IsControl(uint8_t ch)
{
    const uint16_t controls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    return ch <= 13 && ((controls >> ch) & 1) != 0;
}

// The texts' loop, with the controls obeyed or drawn as glyphs. A glyph
// that is the open run's character in its attribute lengthens the run, and
// so do the same glyphs after it up to the line's end, in a loop of a few
// compares; any other starts a run of its own. While break checking is on,
// and after the end, each glyph goes the checked way.
template <bool Controls>
__attribute__((always_inline)) inline void WriteAll(const uint8_t* p, const uint8_t* end)
{
    if (BreakCheckOn != 0 || Ending) {  // neither changes while a text is written
        for (; p != end; ++p) {
            if (Controls && IsControl(*p))
                WriteControl(*p);
            else
                DrawChecked(*p);
        }
        return;
    }
    while (p != end) {
        uint8_t ch = *p;
        if (Controls && IsControl(ch)) {
            WriteControl(ch);
            ++p;
        } else if (ch != RunChar || TextAttr != RunAttr) {
            StartRun(ch);
            ++p;
        } else {
            uint8_t col = Col;
            do {
                ++p;
                ++col;
            } while (col < Cols && p != end && *p == ch);
            Col = col;
            if (col == Cols) {
                LineFeed();
                Col = 0;
            }
        }
    }
}

}  // namespace

void WriteChar(uint8_t ch) { WriteChars(&ch, 1); }

void WriteGlyph(uint8_t ch) { WriteGlyphs(&ch, 1); }

void WriteChars(const uint8_t* chars, size_t count) { WriteAll<true>(chars, chars + count); }

void WriteGlyphs(const uint8_t* chars, size_t count) { WriteAll<false>(chars, chars + count); }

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
