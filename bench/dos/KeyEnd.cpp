// KEYEND T: resident; the key wait of the next program ends that program T
// BIOS ticks after its first key check or read (0: at that first call), so
// that a run measures the wait alone, without what follows the key.
#include "Dos.h"

extern "C" {
void KeyEndInt16();
extern uint16_t KeyEndOld16[2];
extern uint16_t KeyEndTicks;
extern const char _end[];
}

extern "C" int main()
{
    const char* p = dos::CommandLine();
    while (*p == ' ') ++p;
    uint32_t ticks;
    if (!dos::ParseNumber(p, ticks) || ticks > 0xFFFF) return 1;
    KeyEndTicks = uint16_t(ticks);
    dos::GetVector(0x16, KeyEndOld16);
    dos::SetVector(0x16, KeyEndInt16);
    dos::StayResident(_end);
}
