// WIDECHK NAME: on a screen wider than 80 columns, exit 0 when every cell
// right of the 80th in every row is a blank in light grey on black, else
// exit 1 and create the file NAME (so that a batch can tell); on a screen
// of 80 columns or fewer, exit 2.
#include "tests/dos/progs/Screen.h"

namespace {
char Name[128];
}

extern "C" void ProgramMain()
{
    CommandName(Name, sizeof Name);
    uint8_t cols = uint8_t(PeekWord(0x40, 0x4A));
    if (cols <= 80) Terminate(2);
    uint8_t rows = BiosRows();
    uint16_t base = PeekWord(0x40, 0x4E);
    for (uint8_t r = 0; r < rows; ++r) {
        for (uint8_t c = 80; c < cols; ++c) {
            if (PeekWord(0xB800, uint16_t(base + (r * cols + c) * 2)) != 0x0720) {
                Registers f = Call(0x21, 0x3C00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(Name)));
                if (!Carry(f)) Call(0x21, 0x3E00, f.AX);
                Terminate(1);
            }
        }
    }
    Terminate(0);
}
