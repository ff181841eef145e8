// The clocks the pauses read: the BIOS time of day, the BIOS tick count and
// the DOS time; and the DOS date set when a pause passes midnight.
#include "platform/dos/Dos.h"

namespace {

const uint16_t BiosData = 0x0040;
const uint16_t TickCountAt = 0x006C;

}  // namespace

void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag)
{
    Registers r = Call(0x1A, 0x0000);
    ticks = (uint32_t(r.CX) << 16) | r.DX;
    midnightFlag = RegLo(r.AX);
}

uint32_t ReadTickCounter()
{
    uint16_t low = PeekWord(BiosData, TickCountAt);
    uint16_t high = PeekWord(BiosData, TickCountAt + 2);
    return (uint32_t(high) << 16) | low;
}

void SetDate(uint16_t year, uint8_t month, uint8_t day) { Call(0x21, 0x2B00, 0, year, RegMake(month, day)); }

void GetTime(DosTime& time)
{
    Registers r = Call(0x21, 0x2C00);
    time.Hour = RegHi(r.CX);
    time.Minute = RegLo(r.CX);
    time.Second = RegHi(r.DX);
    time.Hundredths = RegLo(r.DX);
}

