// SCRDUMP NAME: writes the text screen of the active page as it stands in
// video memory (B800h, character and attribute pairs) to the file NAME:
// the top 25 rows (4000 bytes), the cursor's row and column (one byte
// each), the screen's row count (one byte) and the cells of the rows below
// the 25th. The rows are those an EGA or later BIOS keeps at 0040h:0084h;
// of a wider screen (columns at 0040h:004Ah) the first 80 columns.
#include "tests/dos/progs/Screen.h"

namespace {
const uint16_t TopBytes = 4000;
uint8_t Screen[TopBytes + 3 + 35 * 160];  // up to 60 rows
char Name[128];
}

extern "C" void ProgramMain()
{
    CommandName(Name, sizeof Name);
    uint8_t page = RegHi(Call(0x10, 0x0F00).BX);
    uint8_t rows = BiosRows();
    uint16_t base = PeekWord(0x40, 0x4E);
    uint16_t stride = uint16_t(PeekWord(0x40, 0x4A) * 2);
    uint16_t out = 0;
    for (uint8_t r = 0; r < rows; ++r) {
        if (r == 25) out = uint16_t(out + 3);
        for (uint8_t c = 0; c < 80; ++c) {
            uint16_t cell = PeekWord(0xB800, uint16_t(base + r * stride + c * 2));
            Screen[out++] = uint8_t(cell & 0xFF);
            Screen[out++] = uint8_t(cell >> 8);
        }
    }
    if (rows == 25) out = uint16_t(out + 3);
    Registers at = Call(0x10, 0x0300, uint16_t(page << 8));
    Screen[TopBytes] = RegHi(at.DX);
    Screen[TopBytes + 1] = RegLo(at.DX);
    Screen[TopBytes + 2] = rows;
    Registers f = Call(0x21, 0x3C00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(Name)));
    if (Carry(f)) Terminate(1);
    Registers w = Call(0x21, 0x4000, f.AX, out, uint16_t(reinterpret_cast<uintptr_t>(Screen)));
    Call(0x21, 0x3E00, f.AX);
    Terminate(Carry(w) || w.AX != out ? 1 : 0);
}
