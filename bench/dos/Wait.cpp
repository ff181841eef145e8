// WAIT B | WAIT H: waits 16.8 s by the clock, either polling it without a
// break (B, a busy wait) or halting until the next interrupt between two
// readings (H).
#include "Dos.h"

extern "C" {
uint32_t StampNow();
void StampClockStart();
void StampClockStop();
}

namespace {
const uint32_t Units = 20045458;  // 16.8 s at 1193182 a second

// StampNow's low 16 tick bits and units as one count.
uint32_t Elapsed(uint32_t from, uint32_t to)
{
    uint32_t ticks = (to >> 16) - (from >> 16);
    ticks &= 0xFFFF;
    return ticks * 65536 + (to & 0xFFFF) - (from & 0xFFFF);
}
}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    while (*p == ' ') ++p;
    bool halt = (*p | 0x20) == 'h';
    if (!halt && (*p | 0x20) != 'b') return 1;
    StampClockStart();
    uint32_t start = StampNow();
    while (Elapsed(start, StampNow()) < Units) {
        if (halt) asm volatile("sti\n\thlt");
    }
    StampClockStop();
    return 0;
}
