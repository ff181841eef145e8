// STAMP OUT N PROG [ARGS]: runs PROG N times and writes, one line each, the
// time from just before its start to its first key read and the time from
// its start to its first clear of the whole screen (0 when it made none),
// in units of 1/1193182 s. At that key read the program is ended. The first
// run's line goes on with the INT 10h calls it made up to that key read and
// those of them from the clear on (counted in that run only, so that the
// timed runs pay nothing for the count), and the screen it left goes into
// SCREEN.BIN (4000 bytes of character and attribute pairs, then the
// cursor's row and column).
#include "Dos.h"

extern "C" {
uint32_t StampNow();
void StampClockStart();
void StampClockStop();
void StampInt16();
void StampInt10();
uint16_t StampExec(const char* name, const void* block);
extern uint16_t StampOld16[2];
extern uint16_t StampOld10[2];
extern volatile uint32_t StampAt, StampClearAt, StampCalls, StampClearCalls;
extern volatile uint8_t StampArmed, StampClearArmed, StampCounting;
}

namespace {

dos::Text Out;
char Tail[128];
uint8_t Screen[4002];

struct ExecBlock {
    uint16_t Environment;  // 0: a copy of ours
    uint16_t TailOffset, TailSegment;
    uint16_t Fcb1Offset, Fcb1Segment;
    uint16_t Fcb2Offset, Fcb2Segment;
};

uint16_t OwnSegment()
{
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

void CopyScreen()
{
    for (uint16_t i = 0; i < 4000; i += 2) {
        uint16_t cell;
        asm volatile("movw $0xB800, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:(%1), %0"
                     : "=r"(cell)
                     : "b"(i)
                     : "ax", "memory");
        Screen[i] = uint8_t(cell);
        Screen[i + 1] = uint8_t(cell >> 8);
    }
    uint16_t cursor;  // page 0's: column, then row
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:0x50, %0" : "=r"(cursor) : : "ax", "memory");
    Screen[4000] = uint8_t(cursor >> 8);
    Screen[4001] = uint8_t(cursor);
}

}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    char out[64], prog[64];
    uint32_t runs = 0;
    if (!dos::NextWord(p, out, sizeof out)) return 1;
    while (*p == ' ') ++p;
    if (!dos::ParseNumber(p, runs) || !dos::NextWord(p, prog, sizeof prog)) return 1;
    // The child's command tail: the rest of ours, as DOS lays it out.
    uint8_t n = 0;
    while (p[n] && n < 125) {
        Tail[1 + n] = p[n];
        ++n;
    }
    Tail[0] = char(n);
    Tail[1 + n] = '\r';

    // Keep 64 KiB (this image and its stack), give the rest to the child.
    dos::Regs shrink = {0x4A00, 0x1000, 0, 0, 0, 0, false};
    asm volatile("int $0x21" : "+a"(shrink.AX), "+b"(shrink.BX) : : "memory", "cc");

    static ExecBlock block;
    uint16_t seg = OwnSegment();
    block = ExecBlock{0, uint16_t(uintptr_t(Tail)), seg, 0x5C, seg, 0x6C, seg};
    uint16_t old1B[2];
    dos::GetVector(0x16, StampOld16);
    dos::GetVector(0x10, StampOld10);
    dos::GetVector(0x1B, old1B);
    dos::SetVector(0x16, StampInt16);
    StampClockStart();
    uint16_t failed = 0;
    for (uint32_t i = 0; i < runs && !failed; ++i) {
        StampArmed = 1;
        StampClearArmed = 1;
        StampCalls = 0;
        StampCounting = i == 0;
        dos::SetVector(0x10, StampInt10);
        uint32_t start = StampNow();
        failed = StampExec(prog, &block);
        // A program ended at its key read leaves its break vector behind.
        dos::Regs r = {0x251B, 0, 0, old1B[0], 0, 0, false};
        asm volatile("pushw %%ds\n\tmovw %w[s], %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(r.AX)
                     : "d"(r.DX), [s] "r"(old1B[1])
                     : "memory", "cc");
        if (failed) break;
        if (StampArmed) {
            Out.Add("no key read");
        } else {
            Out.AddNumber(StampAt - start);
            Out.AddChar(' ');
            Out.AddNumber(StampClearArmed ? 0 : StampClearAt - start);
            if (i == 0) {
                Out.AddChar(' ');
                Out.AddNumber(StampCalls);
                Out.AddChar(' ');
                Out.AddNumber(StampClearArmed ? 0 : StampCalls - StampClearCalls);
            }
        }
        Out.Line();
        if (i == 0) CopyScreen();
    }
    StampClockStop();
    // Back to the BIOS's own INT 16h and 10h.
    for (int i = 0; i < 2; ++i) {
        uint8_t v = i == 0 ? 0x16 : 0x10;
        const uint16_t* old = i == 0 ? StampOld16 : StampOld10;
        uint16_t ax = uint16_t(0x2500 | v);
        asm volatile("pushw %%ds\n\tmovw %w[s], %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax)
                     : "d"(old[0]), [s] "r"(old[1])
                     : "memory", "cc");
    }
    if (failed) {
        Out.Add("exec failed ");
        Out.AddNumber(failed);
        Out.Line();
    }
    uint16_t h = dos::Create("SCREEN.BIN");
    if (h != 0xFFFF) {
        dos::Write(h, Screen, sizeof Screen);
        dos::Close(h);
    }
    return Out.SaveAs(out) && !failed ? 0 : 2;
}
