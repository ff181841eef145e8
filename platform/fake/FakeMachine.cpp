// The fake machine: a virtual clock and the DOS date, the interrupt services
// with plain DOS answers, the environment, the drive and the DOS version.
//
// The clock counts virtual microseconds since midnight. A BIOS tick is
// 65536/1193182 s and the BIOS day is 1573040 (1800B0h) ticks, so the day
// ends about 0.15 s before 24:00 on the DOS time; both clocks pass midnight
// at the same instant. A clock reading gives the clock as it is at the call
// and then lets ReadStep pass.
//
// Under the DOS platform's waits it is also the machine they need: the timer
// chip's counter 0, which runs one period of 1/1193182 s at a time in step
// with the tick count, the halt to the next tick, and the BIOS's event wait.
#include <deque>
#include <map>
#include "platform/dos/Timing.h"
#include "platform/fake/FakePlatform.h"

namespace fake {
void LogCall(const std::string& line);
void ResetMachine();
}

namespace {
const uint64_t PitHz = 1193182;
const uint64_t TickUnits = 65536;        // PIT periods a tick
const uint64_t TicksPerDay = 0x1800B0;   // 1573040
// The first microsecond at which the tick count reaches TicksPerDay.
const uint64_t DayMicros = (TicksPerDay * TickUnits * 1000000 + PitHz - 1) / PitHz;

uint64_t Now = 0;      // microseconds since midnight
uint64_t Elapsed = 0;  // microseconds since Reset
uint64_t ReadingAt = 0;  // Now as the last clock reading began
uint8_t MidnightFlag = 0;
int HostKind = -1;  // the kind told by SetHostMultitasker; -1 never told
uint32_t ReadStep = 1000;
uint32_t ReleaseStep = 5000;
std::deque<std::pair<uint32_t, uint8_t>> BiosReadings;
std::deque<uint32_t> TickReadings;
std::deque<uint8_t> HundredthReadings;

uint16_t Year = 2026;
uint8_t Month = 12;
uint8_t Day = 22;
bool DateRefused = false;

uint8_t VersionMajor = 5;
uint8_t VersionMinor = 0;
int64_t DiskTotal = 1000000000;
int64_t DiskFreeBytes = 400000000;
std::map<std::string, std::string> Env;
fake::IntrHandler Handler;

// Counter 0 of the timer chip.
fake::TimerChip Chip;
bool PointerHigh = false;  // the next byte read of a count is the high one
bool StatusLatched = false;
uint8_t LatchedStatus = 0;
uint8_t LatchedBytesLeft = 0;  // 0: no count latched
uint16_t LatchedCount = 0;
bool EventRefused = false;

uint32_t TicksAt(uint64_t micros) { return uint32_t(micros * PitHz / (TickUnits * 1000000)); }

// The first microsecond after `t` at which the tick count moves on.
uint64_t NextTickEdge(uint64_t t) { return ((uint64_t(TicksAt(t)) + 1) * TickUnits * 1000000 + PitHz - 1) / PitHz; }

// The first microsecond after `t` at which a clock moves on: the next tick
// edge, or the next hundredth of the DOS time, which this machine keeps
// apart from the tick count (DOS derives it from the tick).
uint64_t NextClockChange(uint64_t t)
{
    uint64_t edge = NextTickEdge(t);
    uint64_t hundredth = (t / 10000 + 1) * 10000;
    return edge < hundredth ? edge : hundredth;
}

// The running count of counter 0 now, and its output: in mode 3 from 65536
// (read as 0) down by two to 2 in each half of the tick, the output high in
// the first; in mode 2 from 65536 down by one to 1, the output low at 1.
uint16_t ChipCount(bool& out)
{
    uint32_t position = uint32_t(Now * PitHz / 1000000 % TickUnits);
    if (Chip.Mode == 3) {
        out = position < TickUnits / 2;
        return uint16_t(TickUnits - 2 * (position % (TickUnits / 2)));
    }
    out = position != TickUnits - 1;
    return uint16_t(TickUnits - position);
}

void Advance(uint64_t micros)
{
    Elapsed += micros;
    Now += micros;
    while (Now >= DayMicros) {
        Now -= DayMicros;
        MidnightFlag = 1;
    }
}

bool LeapYear(uint16_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint8_t DaysIn(uint16_t y, uint8_t m)
{
    static const uint8_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : Days[m - 1];
}

bool ValidDate(uint16_t y, uint8_t m, uint8_t d)
{
    return y >= 1980 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= DaysIn(y, m);
}

uint8_t DayOfWeek(uint16_t y, uint8_t m, uint8_t d)
{
    static const int Offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int yy = m < 3 ? y - 1 : y;
    return uint8_t((yy + yy / 4 - yy / 100 + yy / 400 + Offsets[m - 1] + d) % 7);
}

void NextDay()
{
    if (++Day > DaysIn(Year, Month)) {
        Day = 1;
        if (++Month > 12) {
            Month = 1;
            ++Year;
        }
    }
}

// DOS moves its date on when it finds the BIOS midnight flag raised.
void TakeMidnight()
{
    if (MidnightFlag != 0) {
        MidnightFlag = 0;
        NextDay();
    }
}

// A date change as DOS makes it: invalid or refused dates leave it alone.
bool ChangeDate(uint16_t y, uint8_t m, uint8_t d)
{
    if (DateRefused || !ValidDate(y, m, d)) return false;
    Year = y;
    Month = m;
    Day = d;
    return true;
}

const char Hex[] = "0123456789ABCDEF";

void LogIntr(uint8_t number, uint16_t ax)
{
    char text[] = "intr NN AX=XXXX";
    text[5] = Hex[number >> 4];
    text[6] = Hex[number & 15];
    for (int i = 0; i < 4; ++i) text[11 + i] = Hex[(ax >> (12 - 4 * i)) & 15];
    fake::LogCall(text);
}
}  // namespace

namespace fake {

void ResetMachine()
{
    Now = 0;
    Elapsed = 0;
    ReadingAt = 0;
    MidnightFlag = 0;
    HostKind = -1;
    ReadStep = 1000;
    ReleaseStep = 5000;
    BiosReadings.clear();
    TickReadings.clear();
    HundredthReadings.clear();
    Year = 2026;
    Month = 12;
    Day = 22;
    DateRefused = false;
    SetTime(12, 0, 0, 0);
    VersionMajor = 5;
    VersionMinor = 0;
    DiskTotal = 1000000000;
    DiskFreeBytes = 400000000;
    Env.clear();
    Handler = nullptr;
    SetTimerChip(TimerChip{});
    EventRefused = false;
}

void SetTimerChip(const TimerChip& chip)
{
    Chip = chip;
    PointerHigh = false;
    StatusLatched = false;
    LatchedBytesLeft = 0;
}

void RefuseEventWait(bool refuse) { EventRefused = refuse; }

// Names are kept upper-cased, as the DOS SET command keeps them.
void SetEnv(const std::string& name, const std::string& value)
{
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    Env[key] = value;
}

void SetDosVersion(uint8_t major, uint8_t minor)
{
    VersionMajor = major;
    VersionMinor = minor;
}

void SetDisk(int64_t total, int64_t free)
{
    DiskTotal = total;
    DiskFreeBytes = free;
}

void RefuseDateSet(bool refuse) { DateRefused = refuse; }

// The test's own change: taken as given, not checked.
void SetDate(uint16_t year, uint8_t month, uint8_t day)
{
    Year = year;
    Month = month;
    Day = day;
}

// The date as it stands; a raised midnight flag has not moved it yet.
DosDate Date() { return DosDate{Year, Month, Day, DayOfWeek(Year, Month, Day)}; }

// A time past the end of the BIOS day (the last 0.15 s before 24:00) is
// taken as the day's last microsecond. The midnight flag is left as it is.
void SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths)
{
    uint64_t t = ((uint64_t(hour) * 60 + minute) * 60 + second) * 1000000 + uint64_t(hundredths) * 10000;
    Now = t < DayMicros ? t : DayMicros - 1;
}

// The first microsecond of that tick; counts of a day or more wrap.
void SetTicks(uint32_t ticks)
{
    uint64_t t = ticks % TicksPerDay;
    Now = (t * TickUnits * 1000000 + PitHz - 1) / PitHz;
}

uint64_t NowMicros() { return Now; }
uint64_t ElapsedMicros() { return Elapsed; }
void SetReadStep(uint32_t micros) { ReadStep = micros; }
void SetReleaseStep(uint32_t micros) { ReleaseStep = micros; }

void ScriptBiosClock(const std::vector<std::pair<uint32_t, uint8_t>>& readings)
{
    BiosReadings.insert(BiosReadings.end(), readings.begin(), readings.end());
}

void ScriptTickCounter(const std::vector<uint32_t>& readings)
{
    TickReadings.insert(TickReadings.end(), readings.begin(), readings.end());
}

void ScriptHundredths(const std::vector<uint8_t>& readings)
{
    HundredthReadings.insert(HundredthReadings.end(), readings.begin(), readings.end());
}

void SetIntrHandler(const IntrHandler& handler) { Handler = handler; }

// Plain DOS 5.00 with no multitasker; the clock and date services go to the
// virtual clock as GetTime, GetDate, SetDate and ReadBiosClock do.
void DefaultIntr(uint8_t number, Registers& regs)
{
    uint8_t ah = RegHi(regs.AX);
    if (number == 0x21 && ah == 0x30) {
        regs.AX = RegMake(VersionMinor, VersionMajor);
    } else if (number == 0x21 && ah == 0x2A) {
        DosDate d;
        ::GetDate(d);
        regs.AX = RegMake(ah, d.DayOfWeek);
        regs.CX = d.Year;
        regs.DX = RegMake(d.Month, d.Day);
    } else if (number == 0x21 && ah == 0x2B) {
        // The DESQview check (CX = 4445h, DX = 5351h) is an impossible date here.
        bool done = ChangeDate(regs.CX, RegHi(regs.DX), RegLo(regs.DX));
        regs.AX = RegMake(ah, done ? 0x00 : 0xFF);
    } else if (number == 0x21 && ah == 0x2C) {
        DosTime t;
        ::GetTime(t);
        regs.CX = RegMake(t.Hour, t.Minute);
        regs.DX = RegMake(t.Second, t.Hundredths);
    } else if (number == 0x1A && ah == 0x00) {
        uint32_t ticks;
        uint8_t flag;
        ::ReadBiosClock(ticks, flag);
        regs.CX = uint16_t(ticks >> 16);
        regs.DX = uint16_t(ticks & 0xFFFF);
        regs.AX = RegMake(ah, flag);
    } else if (number == 0x2F && regs.AX == 0x1600) {
        regs.AX = 0x1600;  // AL = 00h: no enhanced-mode Windows
    }
    // Everything else, the multitasker checks and releases among them, is
    // absent: the registers stay as they were.
}

}  // namespace fake

void Intr(uint8_t number, Registers& regs)
{
    uint16_t ax = regs.AX;
    LogIntr(number, ax);
    if (Handler)
        Handler(number, regs);
    else
        fake::DefaultIntr(number, regs);
    // The time-slice releases let other tasks run; a 1680h release counts
    // only when it was answered (AL = 00h).
    bool release = number == 0x28 || (number == 0x15 && ax == 0x1000) ||
                   (number == 0x21 && ax == 0xEE01) ||
                   (number == 0x2F && ax == 0x1680 && RegLo(regs.AX) == 0x00);
    if (release) Advance(ReleaseStep);
}

void EnableInterrupts() { fake::LogCall("enable"); }

void SetHostMultitasker(uint8_t kind) { HostKind = kind; }

// The next interrupt is the next change of a clock; none when one came since
// the last reading began (midnight restarted the time of day, or it is past).
void WaitForInterrupt()
{
    fake::LogCall("halt");
    uint64_t next = NextClockChange(ReadingAt);
    if (ReadingAt <= Now && next > Now) Advance(next - Now);
}

int fake::HostMultitasker() { return HostKind; }

// ---- the machine under the DOS platform's waits

// Through Intr: logged, answered, and a release lets its time pass.
Registers Call(uint8_t number, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    Registers regs = {ax, bx, cx, dx, 0, 0, 0, 0, 0};
    Intr(number, regs);
    return regs;
}

// Port 43h: the read-back command (C0h and up) for counter 0 (bit 1) latches
// its count (bit 5 clear) and its status (bit 4 clear) where the chip has
// it; the counter latch command for counter 0 (00h) latches the count. A
// count or status latched already stays until it is read. Other ports and
// commands change nothing here.
void OutPort(uint8_t port, uint8_t value)
{
    Advance(1);
    if (port != 0x43) return;
    bool out;
    uint16_t count = ChipCount(out);
    bool readBack = (value & 0xC0) == 0xC0;
    if (readBack && (!Chip.ReadBack || (value & 0x02) == 0)) return;
    if (!readBack && value != 0x00) return;
    if ((!readBack || (value & 0x20) == 0) && LatchedBytesLeft == 0) {
        LatchedBytesLeft = 2;
        LatchedCount = count;
    }
    if (readBack && (value & 0x10) == 0 && !StatusLatched) {
        StatusLatched = true;
        // Low byte then high byte (bits 5-4 = 11), the mode, binary.
        LatchedStatus = uint8_t((out ? 0x80 : 0) | 0x30 | (Chip.Mode << 1));
    }
}

// Port 40h: a latched status first, then the latched count's two bytes,
// else a byte of the running count; the byte pointer moves on with each
// read where the chip moves it (an emulator that does not reads a latched
// count low byte first all the same).
uint8_t InPort(uint8_t port)
{
    Advance(1);
    if (port != 0x40) return 0xFF;
    if (StatusLatched) {
        StatusLatched = false;
        return LatchedStatus;
    }
    bool out;
    uint16_t value = ChipCount(out);
    bool high = PointerHigh;
    if (LatchedBytesLeft != 0) {
        value = LatchedCount;
        if (!Chip.ReadsToggle) high = LatchedBytesLeft == 1;
        --LatchedBytesLeft;
    }
    if (Chip.ReadsToggle) PointerHigh = !PointerHigh;
    return uint8_t(high ? value >> 8 : value & 0xFF);
}

void DisableInterrupts() {}

void Halt()
{
    fake::LogCall("hlt");
    Advance(NextTickEdge(Now) - Now);
}

bool EventWait(uint32_t periods)
{
    fake::LogCall("event " + std::to_string(periods));
    if (EventRefused) return false;
    uint64_t us = (uint64_t(periods) * 1000000 + PitHz - 1) / PitHz;
    Advance((us + 975) / 976 * 976);
    return true;
}

void Delay(uint16_t ms)
{
    fake::LogCall("delay " + std::to_string(ms));
    Advance(uint64_t(ms) * 1000);
}

void GetDate(DosDate& date)
{
    TakeMidnight();
    date = fake::Date();
}

void SetDate(uint16_t year, uint8_t month, uint8_t day)
{
    fake::LogCall("setdate " + std::to_string(year) + " " + std::to_string(month) + " " +
                  std::to_string(day));
    ChangeDate(year, month, day);
}

void GetTime(DosTime& time)
{
    ReadingAt = Now;
    TakeMidnight();
    uint64_t centis = Now / 10000;
    time.Hundredths = uint8_t(centis % 100);
    time.Second = uint8_t(centis / 100 % 60);
    time.Minute = uint8_t(centis / 6000 % 60);
    time.Hour = uint8_t(centis / 360000);
    if (!HundredthReadings.empty()) {
        time.Hundredths = HundredthReadings.front();
        HundredthReadings.pop_front();
    }
    Advance(ReadStep);
}

void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag)
{
    ReadingAt = Now;
    if (!BiosReadings.empty()) {
        ticks = BiosReadings.front().first;
        midnightFlag = BiosReadings.front().second;
        BiosReadings.pop_front();
    } else {
        ticks = TicksAt(Now);
        midnightFlag = MidnightFlag;
        MidnightFlag = 0;
    }
    Advance(ReadStep);
}

uint32_t ReadTickCounter()
{
    ReadingAt = Now;
    uint32_t ticks = TicksAt(Now);
    if (!TickReadings.empty()) {
        ticks = TickReadings.front();
        TickReadings.pop_front();
    }
    Advance(ReadStep);
    return ticks;
}

// One drive, which answers for every drive number.
int64_t DiskFree(uint8_t) { return DiskFreeBytes; }
int64_t DiskSize(uint8_t) { return DiskTotal; }

void GetEnv(const char* name, PString& value)
{
    fake::LogCall(std::string("getenv ") + name);
    std::string key;
    for (size_t i = 0; name[i] != 0 && i < 31; ++i) {
        char c = name[i];
        key += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    PStrClear(value);
    auto it = Env.find(key);
    if (it != Env.end())
        PStrAppendBytes(value, reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
}

void DosGetVersion(uint8_t& major, uint8_t& minor)
{
    major = VersionMajor;
    minor = VersionMinor;
}
