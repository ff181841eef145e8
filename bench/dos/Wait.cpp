// WAIT B [T] | WAIT H [T]: waits T BIOS ticks (306 when not given, 16.81 s)
// from a tick's edge by the tick count in memory, either polling it without
// a break (B, a busy wait made of ordinary instructions, like a calibrated
// delay loop) or halting until the next interrupt between two readings (H).
#include "Dos.h"

namespace {
const uint16_t DefaultTicks = 306;

uint16_t TickCount()
{
    uint16_t t;
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:0x6C, %0" : "=r"(t) : : "ax", "memory");
    return t;
}
}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    while (*p == ' ') ++p;
    bool halt = (*p | 0x20) == 'h';
    if (!halt && (*p | 0x20) != 'b') return 1;
    ++p;
    while (*p == ' ') ++p;
    uint32_t ticks = DefaultTicks;
    if (*p && (!dos::ParseNumber(p, ticks) || ticks > 0xFFFF)) return 1;
    uint16_t edge = TickCount();
    while (TickCount() == edge) {
        if (halt) asm volatile("sti\n\thlt");
    }
    uint16_t start = TickCount();
    while (uint16_t(TickCount() - start) < ticks) {
        if (halt) asm volatile("sti\n\thlt");
    }
    return 0;
}
