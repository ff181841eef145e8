// SHOWCHK: what the console writes is on the screen, with the BIOS's cursor
// after it, before each wait: a delay, a key read (a key is put into the
// BIOS buffer first) and the console's stop. After each wait the cells are
// read from video memory and the cursor from the BIOS. Exit code 0, or the
// number of the first wait before which something was missing.
#include "platform/dos/Dos.h"

namespace {

uint8_t StartRow, StartCol;
uint8_t Written = 0;  // characters written since the start, all on one line

void Write(const char* text)
{
    for (; *text != 0; ++text, ++Written) WriteChar(uint8_t(*text));
}

// The last `n` characters written are `text` in yellow on black, and the
// cursor stands after them.
bool Shown(const char* text, uint8_t n)
{
    uint16_t base = PeekWord(0x40, 0x4E);
    uint16_t stride = uint16_t(PeekWord(0x40, 0x4A) * 2);
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t col = uint8_t(StartCol + Written - n + i);
        uint16_t cell = PeekWord(0xB800, uint16_t(base + StartRow * stride + col * 2));
        if (cell != (0x0E00 | uint8_t(text[i]))) return false;
    }
    Registers at = Call(0x10, 0x0300);
    return at.DX == RegMake(StartRow, uint8_t(StartCol + Written));
}

}  // namespace

extern "C" void ProgramMain()
{
    ConsoleStart();
    Registers at = Call(0x10, 0x0300);
    StartRow = RegHi(at.DX);
    StartCol = RegLo(at.DX);
    SetBreakCheck(false);
    SetForeground(14);
    Write("abxxx");
    Delay(1);
    if (!Shown("abxxx", 5)) Terminate(1);
    Write("yyy");
    Call(0x16, 0x0500, 0, 0x1E61);  // 'a'
    (void)ReadKey();
    if (!Shown("yyy", 3)) Terminate(2);
    Write("c  ");
    ConsoleStop();
    Terminate(Shown("c  ", 3) ? 0 : 3);
}
