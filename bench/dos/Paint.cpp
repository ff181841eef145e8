// PAINT FILE: clears the screen and paints the 4000 bytes of FILE
// (character and attribute pairs, 80 x 25) through the BIOS as a door
// paints: the clear (INT 10h AX = 0600h), then each cell written with its
// attribute (AH = 09h) and the cursor moved on after it (AH = 02h); then
// reads a key.
#include "Dos.h"

namespace {
uint8_t Cells[4000];

void Bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}
}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    char name[64];
    if (!dos::NextWord(p, name, sizeof name)) return 1;
    uint16_t h = dos::Open(name, 0x40);
    if (h == 0xFFFF) return 2;
    dos::Regs r = {0x3F00, h, sizeof Cells, uint16_t(uintptr_t(Cells)), 0, 0, false};
    dos::Int21(r);
    dos::Close(h);
    if (r.Carry || r.AX != sizeof Cells) return 3;
    Bios(0x0600, 0x0700, 0, 0x184F);
    Bios(0x0200, 0, 0, 0);
    for (uint16_t row = 0; row < 25; ++row) {
        for (uint16_t col = 0; col < 80; ++col) {
            uint16_t at = uint16_t((row * 80 + col) * 2);
            Bios(uint16_t(0x0900 | Cells[at]), Cells[at + 1], 1, 0);
            uint16_t next = uint16_t(row * 80 + col + 1);
            Bios(0x0200, 0, 0, uint16_t((next / 80 % 25) << 8 | next % 80));
        }
    }
    asm volatile("int $0x16" : : "a"(0) : "memory", "cc");
    return 0;
}
