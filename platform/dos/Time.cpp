// The clocks the pauses read: the BIOS time of day, the BIOS tick count and
// the DOS time; and the DOS date set when a pause passes midnight.
#include "platform/dos/Dos.h"

namespace {

const uint16_t BiosData = 0x0040;
const uint16_t TickCountAt = 0x006C;

// The tick count's low word as it stood just before the last clock reading.
uint16_t TickAtReading = 0;

}  // namespace

// Interrupts on before every clock reading: a resident program's INT 21h
// handler may hand control back with them off, and with them off the
// timer's tick never comes, so a pause would wait for ever.
void BeforeClockReading()
{
    asm volatile("sti");
    TickAtReading = PeekWord(BiosData, TickCountAt);
}

// Interrupts stay off from the test to the halt (STI takes effect after the
// next instruction), so a tick that came after the last reading, or comes
// now, cannot leave the processor halted until the one after it.
void WaitForInterrupt()
{
    asm volatile("movw %1, %%fs\n\tcli\n\tcmpw %%fs:(%2), %0\n\tjne 1f\n\tsti\n\thlt\n1:\tsti"
                 :
                 : "r"(TickAtReading), "r"(BiosData), "b"(TickCountAt)
                 : "memory", "cc");
}

void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag)
{
    BeforeClockReading();
    Registers r = Call(0x1A, 0x0000);
    ticks = (uint32_t(r.CX) << 16) | r.DX;
    midnightFlag = RegLo(r.AX);
}

// The low half first, then the high half, with interrupts on. A tick between
// the two can carry into the high half (the low half wrapping, about once an
// hour) and pair the new high half with the old low one, 65,536 ticks ahead:
// the low half is read once more, and a reading it does not confirm is taken
// again.
uint32_t ReadTickCounter()
{
    for (;;) {
        BeforeClockReading();
        uint16_t low = TickAtReading;
        uint16_t high = PeekWord(BiosData, TickCountAt + 2);
        if (PeekWord(BiosData, TickCountAt) == low) return (uint32_t(high) << 16) | low;
    }
}

void SetDate(uint16_t year, uint8_t month, uint8_t day) { Call(0x21, 0x2B00, 0, year, RegMake(month, day)); }

void GetTime(DosTime& time)
{
    BeforeClockReading();
    Registers r = Call(0x21, 0x2C00);
    time.Hour = RegHi(r.CX);
    time.Minute = RegLo(r.CX);
    time.Second = RegHi(r.DX);
    time.Hundredths = RegLo(r.DX);
}

