// The clocks, the date and time, and the interrupt services on the POSIX host.
//
// The BIOS tick is 65536/1193182 s, counted from local midnight (the time
// zone, TZ included, as the C library gives it), so one day has 1573040
// ticks. The midnight flag is raised when a reading of the BIOS clock finds
// another day than the reading before it, and that reading clears it.
//
// The pause loops poll a clock in a tight loop, without any release, until
// it moves on; on DOS that lasts at most a tick. Here, a reading that finds
// the same value as the previous reading of that clock first sleeps 1 ms
// and reads again, so that waiting for an edge costs next to no processor
// time and still sees the edge within a millisecond.
//
// Interrupt services that the host does not have read as absent: the
// installation checks find nothing and the virtual-machine release is
// unsupported, so the time-slice release comes down to the idle call,
// which sleeps until just past the next tick edge.
#include <time.h>
#include "platform/Platform.h"
#include "platform/posix/Host.h"

namespace {

const uint64_t TickNumerator = 1193182;                // ticks per 65536 s
const uint64_t MicrosPerTickDenominator = 65536000000;  // 65536 s in microseconds
const uint32_t PollSleepMicros = 1000;
const uint32_t EdgeMarginMicros = 100;
const uint32_t LongestIdleMicros = 55000;

struct LocalClock {
    uint64_t Micros;  // since local midnight
    int32_t Day;      // changes once a day
    struct tm Fields;
    uint8_t Hundredths;
};

LocalClock ReadLocal()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    LocalClock c;
    localtime_r(&secs, &c.Fields);
    uint64_t seconds = uint64_t(c.Fields.tm_hour) * 3600 + uint64_t(c.Fields.tm_min) * 60 +
                       uint64_t(c.Fields.tm_sec);
    c.Micros = seconds * 1000000 + uint64_t(ts.tv_nsec / 1000);
    c.Day = c.Fields.tm_year * 400 + c.Fields.tm_yday;
    c.Hundredths = uint8_t(ts.tv_nsec / 10000000);
    return c;
}

uint32_t TicksAt(uint64_t micros) { return uint32_t(micros * TickNumerator / MicrosPerTickDenominator); }

bool ClocksStarted = false;
int32_t BiosDay = 0;
uint8_t MidnightFlag = 0;

bool HaveBios = false;
uint32_t LastBios = 0;
bool HaveCounter = false;
uint32_t LastCounter = 0;
bool HaveTime = false;
DosTime LastTime = {0, 0, 0, 0};

void NoteDay(int32_t day)
{
    if (!ClocksStarted) {
        ClocksStarted = true;
        BiosDay = day;
    } else if (day != BiosDay) {
        BiosDay = day;
        MidnightFlag = 1;
    }
}

uint32_t BiosTicks()
{
    LocalClock now = ReadLocal();
    NoteDay(now.Day);
    return TicksAt(now.Micros);
}

DosTime TimeNow()
{
    LocalClock now = ReadLocal();
    DosTime t;
    t.Hour = uint8_t(now.Fields.tm_hour);
    t.Minute = uint8_t(now.Fields.tm_min);
    t.Second = uint8_t(now.Fields.tm_sec);
    t.Hundredths = now.Hundredths;
    return t;
}

bool SameTime(const DosTime& a, const DosTime& b)
{
    return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second && a.Hundredths == b.Hundredths;
}

// The idle call: sleep until just past the next tick edge.
void Idle()
{
    LocalClock now = ReadLocal();
    uint64_t next = uint64_t(TicksAt(now.Micros)) + 1;
    uint64_t edge = (next * MicrosPerTickDenominator + TickNumerator - 1) / TickNumerator;
    uint64_t wait = (edge > now.Micros ? edge - now.Micros : 0) + EdgeMarginMicros;
    SleepMicros(uint32_t(wait < LongestIdleMicros ? wait : LongestIdleMicros));
}

}  // namespace

void StartClocks()
{
    ClocksStarted = false;
    MidnightFlag = 0;
    NoteDay(ReadLocal().Day);
}

void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag)
{
    uint32_t now = BiosTicks();
    if (HaveBios && now == LastBios) {
        SleepMicros(PollSleepMicros);
        now = BiosTicks();
    }
    HaveBios = true;
    LastBios = now;
    ticks = now;
    midnightFlag = MidnightFlag;
    MidnightFlag = 0;
}

uint32_t ReadTickCounter()
{
    uint32_t now = TicksAt(ReadLocal().Micros);
    if (HaveCounter && now == LastCounter) {
        SleepMicros(PollSleepMicros);
        now = TicksAt(ReadLocal().Micros);
    }
    HaveCounter = true;
    LastCounter = now;
    return now;
}

void GetTime(DosTime& time)
{
    DosTime now = TimeNow();
    if (HaveTime && SameTime(now, LastTime)) {
        SleepMicros(PollSleepMicros);
        now = TimeNow();
    }
    HaveTime = true;
    LastTime = now;
    time = now;
}

void GetDate(DosDate& date)
{
    LocalClock now = ReadLocal();
    date.Year = uint16_t(now.Fields.tm_year + 1900);
    date.Month = uint8_t(now.Fields.tm_mon + 1);
    date.Day = uint8_t(now.Fields.tm_mday);
    date.DayOfWeek = uint8_t(now.Fields.tm_wday);
}

// The host's date belongs to the host; the refusal is silent.
void SetDate(uint16_t, uint8_t, uint8_t) {}

void Intr(uint8_t number, Registers& regs)
{
    switch (number) {
    case 0x21:
        switch (RegHi(regs.AX)) {
        case 0x2A: {
            DosDate d;
            GetDate(d);
            regs.AX = RegMake(0x2A, d.DayOfWeek);
            regs.CX = d.Year;
            regs.DX = RegMake(d.Month, d.Day);
            break;
        }
        case 0x2B:  // set date: refused (AL = FFh), which is also "no DESQview"
            regs.AX = RegMake(0x2B, 0xFF);
            break;
        case 0x2C: {
            DosTime t;
            GetTime(t);
            regs.CX = RegMake(t.Hour, t.Minute);
            regs.DX = RegMake(t.Second, t.Hundredths);
            break;
        }
        case 0x30: {
            uint8_t major, minor;
            DosGetVersion(major, minor);
            regs.AX = RegMake(minor, major);
            break;
        }
        case 0xEE:  // DoubleDOS give-away time
            if (RegLo(regs.AX) == 0x01) Idle();
            break;
        default:  // E4h and the rest: no such service, registers as they were
            break;
        }
        break;
    case 0x2F:
        // 1600h: no Windows enhanced mode (AL = 00h). 4680h and 1680h (AL
        // stays 80h: release unsupported) and the rest: as they were.
        if (regs.AX == 0x1600) regs.AX = RegMake(0x16, 0x00);
        break;
    case 0x28:  // DOS idle
        Idle();
        break;
    case 0x15:  // DESQview give up the processor
        if (regs.AX == 0x1000) Idle();
        break;
    case 0x1A:
        if (RegHi(regs.AX) == 0x00) {
            uint32_t ticks;
            uint8_t flag;
            ReadBiosClock(ticks, flag);
            regs.CX = uint16_t(ticks >> 16);
            regs.DX = uint16_t(ticks & 0xFFFF);
            regs.AX = RegMake(RegHi(regs.AX), flag);
        }
        break;
    default:
        break;
    }
}

void EnableInterrupts() {}

// No interrupts to wait for: the clock readings above sleep while their
// clock stands still, which is this host's halt.
void WaitForInterrupt() {}

// The host's waits are sleeps; no DOS multitasker is ever found here.
void SetHostMultitasker(uint8_t) {}
