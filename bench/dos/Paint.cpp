// PAINT FILE: paints the 4000 bytes of FILE (character and attribute pairs,
// 80 x 25, then the cursor's row and column) with the fewest BIOS calls that
// give the same cells: the clear (INT 10h AX = 0600h, blanks in light grey),
// then for each run of one character in one attribute on a row that the
// clear did not already leave, the cursor set (AH = 02h) and one write with
// the run's count (AH = 09h); at the end the cursor where FILE has it. Then
// reads a key. The calls' registers are worked out before the clear, so
// that from the clear on the program does little but make its BIOS calls:
// a loop of a few instructions a call, which keeps nothing in a register
// across a call but the stack.
#include "Dos.h"

namespace {

const uint16_t Cols = 80, Rows = 25;
const uint16_t Cleared = 0x0720;  // a blank in light grey, as the clear leaves it

uint8_t Cells[Cols * Rows * 2 + 2];

// A run's two calls: DX for the cursor set (row * 256 + column), then AX,
// BX and CX for the write.
struct Run {
    uint16_t At, Write, Attr, Count;
};
Run Runs[Cols * Rows + 1];

void Bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "si", "di", "memory", "cc");
}

// Every run's calls, then the cursor set to `cursor`. SI walks the runs up
// to DI; PUSHA keeps them and BP on the stack across each call.
void PaintRuns(const Run* end, uint16_t cursor)
{
    const Run* from = Runs;
    asm volatile("1:\n\t"
                 "cmpw %%di, %%si\n\t"
                 "je 2f\n\t"
                 "movw (%%si), %%dx\n\t"
                 "movw $0x0200, %%ax\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushaw\n\t"
                 "int $0x10\n\t"
                 "popaw\n\t"
                 "movw 2(%%si), %%ax\n\t"
                 "movw 4(%%si), %%bx\n\t"
                 "movw 6(%%si), %%cx\n\t"
                 "pushaw\n\t"
                 "int $0x10\n\t"
                 "popaw\n\t"
                 "addw $8, %%si\n\t"
                 "jmp 1b\n\t"
                 "2:"
                 : "+S"(from), "+D"(end)
                 :
                 : "ax", "bx", "cx", "dx", "memory", "cc");
    Bios(0x0200, 0, 0, cursor);
}

uint16_t CellAt(uint16_t row, uint16_t col)
{
    uint16_t at = uint16_t((row * Cols + col) * 2);
    return uint16_t(Cells[at + 1] << 8 | Cells[at]);
}

uint16_t FindRuns()
{
    uint16_t n = 0;
    for (uint16_t row = 0; row < Rows; ++row) {
        for (uint16_t col = 0; col < Cols;) {
            uint16_t cell = CellAt(row, col), count = 1;
            while (col + count < Cols && CellAt(row, uint16_t(col + count)) == cell) ++count;
            if (cell != Cleared)
                Runs[n++] = Run{uint16_t(row << 8 | col), uint16_t(0x0900 | (cell & 0xFF)), uint16_t(cell >> 8), count};
            col = uint16_t(col + count);
        }
    }
    return n;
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
    uint16_t runs = FindRuns();
    uint16_t cursor = uint16_t(Cells[sizeof Cells - 2] << 8 | Cells[sizeof Cells - 1]);

    Bios(0x0600, uint16_t(Cleared & 0xFF00), 0, uint16_t((Rows - 1) << 8 | (Cols - 1)));
    PaintRuns(Runs + runs, cursor);
    asm volatile("int $0x16" : : "a"(0) : "memory", "cc");
    return 0;
}
