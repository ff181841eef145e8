// SCRDUMP NAME: writes the text screen of the active page as it stands in
// video memory (B800h, 4000 bytes of character and attribute pairs), then
// the cursor's row and column (one byte each), to the file NAME.
#include "platform/dos/Dos.h"

namespace {
uint8_t Screen[4002];
char Name[128];
}

extern "C" void ProgramMain()
{
    uint16_t psp = OwnSegment();
    uint8_t len = uint8_t(PeekWord(psp, 0x80) & 0xFF);
    uint8_t n = 0;
    for (uint8_t i = 1; i <= len && n < sizeof Name - 1; ++i) {
        char c = char(PeekWord(psp, uint16_t(0x80 + i)) & 0xFF);
        if (c != ' ' && c != '\r') Name[n++] = c;
    }
    Name[n] = 0;
    uint8_t page = RegHi(Call(0x10, 0x0F00).BX);
    uint16_t base = PeekWord(0x40, 0x4E);
    for (uint16_t i = 0; i < 4000; i += 2) {
        uint16_t cell = PeekWord(0xB800, uint16_t(base + i));
        Screen[i] = uint8_t(cell & 0xFF);
        Screen[i + 1] = uint8_t(cell >> 8);
    }
    Registers at = Call(0x10, 0x0300, uint16_t(page << 8));
    Screen[4000] = RegHi(at.DX);
    Screen[4001] = RegLo(at.DX);
    Registers f = Call(0x21, 0x3C00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(Name)));
    if (Carry(f)) Terminate(1);
    Registers w = Call(0x21, 0x4000, f.AX, sizeof Screen, uint16_t(reinterpret_cast<uintptr_t>(Screen)));
    Call(0x21, 0x3E00, f.AX);
    Terminate(Carry(w) || w.AX != sizeof Screen ? 1 : 0);
}
