// Pauses of a few clock ticks between retries, timed by the clock the
// configuration chooses, and the DOS date moved on when the BIOS time of day
// reports midnight.
#include "multitask/Pause.h"
#include "multitask/Multitasker.h"
#include "platform/Platform.h"

uint8_t DelayMethod = 0;
int16_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// One BIOS time-of-day reading: the low 16 bits of the tick count (all the
// pause uses). The reading clears the BIOS midnight flag, so when it shows
// the flag the DOS date is moved on here; `sawMidnight` tells the caller.
uint16_t ReadBiosLow(bool& sawMidnight)
{
    uint32_t ticks;
    uint8_t flag;
    ReadBiosClock(ticks, flag);
    sawMidnight = flag == 1;
    if (sawMidnight) AdvanceDosDate();
    return uint16_t(ticks);
}

uint8_t ReadHundredths()
{
    DosTime time;
    GetTime(time);
    return time.Hundredths;
}

// Before each reading of the wait for the first edge. Without a multitasker
// the clocks move on with the timer's interrupt, so the processor halts until
// the next interrupt: the edge is seen as soon as a tight poll would see it,
// and the processor rests meanwhile. Under a multitasker the wait stays a
// tight poll, since there a halt may give the slice away.
void BeforeEdgeReading()
{
    if (MultitaskerKind == 0) WaitForInterrupt();
}

}  // namespace

void PauseTicks(int16_t n)
{
    switch (DelayMethod) {
    case 0: PauseBiosClock(n); break;
    case 1: PauseDosTime(n); break;
    case 2: PauseTickCounter(n); break;
    default: break;  // any other method: no pause at all
    }
}

void PauseBiosClock(int16_t n)
{
    bool midnight;
    uint16_t start = ReadBiosLow(midnight);
    uint16_t prev;
    do {
        BeforeEdgeReading();
        prev = ReadBiosLow(midnight);
    } while (prev == start);

    // The remaining count is kept in 32 bits so that one long gap between
    // two readings cannot wrap it back to a positive value.
    int32_t left = n;
    do {
        GiveUpTimeSlice();
        uint16_t now = ReadBiosLow(midnight);
        uint16_t passed = uint16_t(now - prev);
        if (now < prev && (midnight || passed >= 0x8000)) {
            // The count restarted at midnight (the flag came with this
            // reading, or the count fell far back): now is the ticks since.
            // A reading at or above the previous one counts its difference,
            // whatever the flag says.
            left -= now;
        } else {
            // A reading below the previous one by a small step is the low
            // 16 bits wrapping: the difference modulo 65536 is what passed.
            left -= passed;
        }
        prev = now;
    } while (left > 0);
}

void PauseDosTime(int16_t n)
{
    // Ticks into hundredths of a second, 5.5 a tick, in 16 bits: n at most
    // 5957 fits (9 becomes 49).
    int16_t left = int16_t(5 * n + n / 2);
    uint8_t start = ReadHundredths();
    uint8_t prev;
    do {
        BeforeEdgeReading();
        prev = ReadHundredths();
    } while (prev == start);

    do {
        GiveUpTimeSlice();
        uint8_t now = ReadHundredths();
        // Only the hundredths are seen: a gap of a second or more counts
        // modulo one second.
        int16_t passed = now >= prev ? int16_t(now - prev) : int16_t(100 - prev + now);
        left = int16_t(left - passed);
        prev = now;
    } while (left > 0);
}

void PauseTickCounter(int16_t n)
{
    uint32_t start = ReadTickCounter();
    uint32_t t0;
    do {
        BeforeEdgeReading();
        t0 = ReadTickCounter();
    } while (t0 == start);

    // Sums in 32-bit wrap-around, compared signed.
    int32_t end = int32_t(t0 + uint32_t(int32_t(n)));
    uint32_t prev = t0;
    for (;;) {
        GiveUpTimeSlice();
        uint32_t now = ReadTickCounter();
        // The count fell back: it restarted at midnight. Keep the ticks still
        // owed after the previous reading and count them from this one on.
        if (now < prev) end = int32_t(now + (uint32_t(end) - prev));
        prev = now;
        if (int32_t(now) >= end) break;
    }
}

void AdvanceDosDate()
{
    DosDate date;
    GetDate(date);
    if (date.Month < 1 || date.Month > 12) return;  // no such month: leave the date alone
    DaysInMonth[1] = date.Year % 4 == 0 ? 29 : 28;  // exact from 1980 to 2099

    uint16_t year = date.Year;
    uint8_t month = date.Month;
    uint8_t day = uint8_t(date.Day + 1);
    if (day > DaysInMonth[month - 1]) {
        day = 1;
        ++month;
    }
    if (month > 12) {
        month = 1;
        ++year;
    }
    SetDate(year, month, day);  // a refused change is not reported
}
