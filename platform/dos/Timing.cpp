// The DOS waits' timing: the timer chip read with the tick count in the way
// the chip answers, the time slice given up, and the millisecond delay.
#include "platform/dos/Timing.h"

namespace {

const uint32_t TicksPerDay = 0x1800B0;
const uint32_t TickPeriods = 65536;  // timer-chip periods a tick
const uint32_t HalfTick = TickPeriods / 2;
// The rest of a wait below half a millisecond (the event wait's periodic
// interrupt's period is about 1 ms) is polled through. A tick that comes
// less than that before a wait's end is not halted to, so that what is left
// after the last tick halted to is the event wait's.
const uint32_t EventLeast = 600;
// Read-backs of the run's first reading, each status checked: a chip that
// ignores the command shows in one of them.
const uint8_t FirstReadBacks = 4;

// How the timer chip's counter 0 is read.
enum ChipWay : uint8_t {
    // The read-back command (an 8254): status and count latched together.
    ByReadBack,
    // No read-back, and no count that runs down once a tick: the tick's
    // edges alone.
    ByTicks,
    // No read-back; the count latched alone runs down once a tick (mode 2).
    ByLatch,
};

uint8_t HostKind;
// The host's virtual-machine release: 0 not asked yet, 1 answered, 2 absent.
uint8_t VmRelease;
uint8_t Way;
// Read-backs that gave a status the BIOS's setting can give, up to
// FirstReadBacks: below it, no reading has been taken by the read-back yet.
uint8_t ChecksMade;
// 1 while the read-backs made so far read an odd number of bytes.
uint8_t ReadBackOdd;
// 1 once the BIOS refused the event wait or let its time pass without the flag.
uint8_t EventWaitRefused;
// Delays by the tick count: the tick in which the last one ended, plus one
// (0: none yet), and how many periods its ideal end lay after that tick's
// edge (before it where negative).
uint32_t TickEndNext;
int32_t TickOwed;

// A status byte that counter 0 as a BIOS sets it gives: low byte then high
// byte (bits 5-4 = 11), mode 2 or 3 or their aliases 6 and 7 (bit 2 set),
// binary (bit 0 clear). The output (bit 7), the null count (bit 6) and the
// mode's other bits vary.
bool BiosStatus(uint8_t status) { return (status & 0x35) == 0x34; }

// The chip did not answer the read-back: from here on the count latched
// alone (command 00h) where it runs down once a tick, else the tick count.
// A chip without the command (an 8253) has read out three bytes of its
// running count for every read-back, each read moving its byte pointer
// between the low and the high byte; where all of them were such (no
// reading taken by the read-back yet) and their number is odd, one read
// more puts the pointer back on the low byte, where the BIOS's set-up and
// every reader of whole counts leave it. Without the output bit only mode
// 2's count tells the position. Mode 3 counts by two from an even count, so
// its low byte is always even, and so is the second byte read if the
// pointer was not where it should be; mode 2 counts in ones, and both its
// bytes soon show odd values. The count is watched until they have, up to
// the next tick's edge; a delay by the tick count that starts there counts
// from the middle of the tick before, as if it had started then.
void LeaveReadBack()
{
    if (ChecksMade < FirstReadBacks && ReadBackOdd != 0) (void)InPort(0x40);
    uint8_t odd = 0;
    uint32_t tick = ReadTickCounter();
    for (;;) {
        DisableInterrupts();
        OutPort(0x43, 0x00);
        odd |= uint8_t(InPort(0x40) & 1);
        odd |= uint8_t((InPort(0x40) & 1) << 1);
        EnableInterrupts();
        if (odd == 3) {
            Way = ByLatch;
            return;
        }
        uint32_t now = ReadTickCounter();
        if (now != tick) {
            Way = ByTicks;
            TickEndNext = now + 1;
            TickOwed = -int32_t(HalfTick);
            return;
        }
    }
}

uint32_t TicksBetween(const FineClock& from, const FineClock& to)
{
    return to.Ticks >= from.Ticks ? to.Ticks - from.Ticks : to.Ticks + TicksPerDay - from.Ticks;
}

// Timer-chip periods from `from` to `to`; the count restarts at midnight.
uint32_t Between(const FineClock& from, const FineClock& to)
{
    return TicksBetween(from, to) * TickPeriods + to.Position - from.Position;
}

// The tick edges that a delay of `target` periods by the tick count waits
// for after `start`: to the edge nearest its ideal end. A delay that starts
// in the tick in which the last one ended (the countdown's next step) has
// its ideal end that much after the last one's, so that the steps' rounding
// to whole ticks does not add up; any other is taken to start in the middle
// of its tick, which is all the tick count can tell.
uint32_t EdgesFor(uint32_t target, const FineClock& start)
{
    if (target == 0) return 0;
    int32_t owed = start.Ticks + 1 == TickEndNext ? TickOwed : int32_t(HalfTick);
    int32_t want = int32_t(target) + owed;  // periods after the current tick's edge
    uint32_t edges = want > 0 ? (uint32_t(want) + HalfTick) / TickPeriods : 0;
    TickOwed = want - int32_t(edges * TickPeriods);
    return edges;
}

}  // namespace

void StartWaits(uint8_t hostKind)
{
    HostKind = hostKind;
    VmRelease = 0;
    Way = ByReadBack;
    ChecksMade = 0;
    ReadBackOdd = 0;
    EventWaitRefused = 0;
    TickEndNext = 0;
    TickOwed = 0;
}

// The timer chip's counter 0 runs the BIOS tick. Its count is latched
// between two equal readings of the tick count. By the read-back command
// (C2h) the status comes with it: in mode 3, the BIOS's square wave, the
// count runs down twice a tick, two at a time, and the output is high in
// the first half; in mode 2 it runs down once. A status that the BIOS's
// setting cannot give is a chip that ignores the command (an 8253, some
// emulators: what they give is bytes of the running count), read as
// LeaveReadBack finds from then on.
FineClock ReadFineClock()
{
    for (;;) {
        if (Way == ByTicks) return FineClock{ReadTickCounter(), 0, false};
        uint32_t before = ReadTickCounter();
        bool readBack = Way == ByReadBack;
        uint8_t status = 0;
        DisableInterrupts();
        OutPort(0x43, readBack ? 0xC2 : 0x00);
        if (readBack) status = InPort(0x40);
        uint8_t low = InPort(0x40);
        uint8_t high = InPort(0x40);
        EnableInterrupts();
        if (readBack) ReadBackOdd ^= 1;
        uint32_t after = ReadTickCounter();
        if (before != after) continue;
        uint32_t count = (uint32_t(high) << 8) | low;
        if (count == 0) count = TickPeriods;
        uint32_t position = TickPeriods - count;
        if (readBack) {
            if (!BiosStatus(status)) {
                LeaveReadBack();
                continue;
            }
            if (ChecksMade < FirstReadBacks && ++ChecksMade < FirstReadBacks) continue;
            if (((status >> 1) & 3) == 3) position = position / 2 + ((status & 0x80) != 0 ? 0 : HalfTick);
        }
        if (position >= TickPeriods) position = TickPeriods - 1;
        return FineClock{after, position, true};
    }
}

bool Idle()
{
    bool alone = false;
    if (HostKind == 2) {
        Call(0x15, 0x1000);  // DESQview: give up the processor
    } else if (HostKind == 1) {
        Call(0x21, 0xEE01);  // DoubleDOS: give away one slice
    } else if (VmRelease != 2 && RegLo(Call(0x2F, 0x1680).AX) == 0x00) {
        VmRelease = 1;
    } else {
        VmRelease = 2;
        Call(0x28, 0x0000);
        alone = true;
    }
    EnableInterrupts();
    return alone;
}

// Waits by the clock, not by a counted loop: the tick count and the timer
// chip's position give the time to a microsecond. The slice is given up on
// every pass. Under a multitasker with a release call of its own, that call
// gives the slice up and the clock is read after each. Otherwise the
// processor halts until the next interrupt while the next tick still comes
// before the end, and what is left after the last tick goes halted by the
// BIOS's event wait where the BIOS has it (its periodic interrupt, about
// 1 kHz, costs an emulator more than the ticks do), else by the idle call,
// polling the clock. Where the chip gives no position, the delay ends at a
// tick's edge, halted to.
void DelayByClock(uint16_t ms)
{
    uint32_t target = uint32_t(ms) * 1193 + uint32_t(ms) * 182 / 1000;
    FineClock start = ReadFineClock();
    uint32_t edges = start.PositionKnown ? 0 : EdgesFor(target, start);
    uint32_t elapsed = 0;
    for (;;) {
        FineClock now = ReadFineClock();
        if (now.PositionKnown != start.PositionKnown) {
            // The chip was found not to answer the read-back, and its count
            // tells no position: the rest from here by the tick count,
            // which LeaveReadBack leaves just after an edge, the time so far
            // counted from the start's position.
            uint32_t passed = Between(start, now);
            target = passed < target ? target - passed : 0;
            start = now;
            TickEndNext = now.Ticks + 1;
            TickOwed = 0;
            edges = EdgesFor(target, now);
        }
        uint32_t left = 0;
        bool haltable = true;  // by the tick count, the end is a tick's edge
        if (!start.PositionKnown) {
            if (TicksBetween(start, now) >= edges) {
                TickEndNext = now.Ticks + 1;
                return;
            }
        } else {
            uint32_t t = Between(start, now);
            // The chip and the count can disagree by a hair at a tick's
            // edge, which reads as a step back (a difference past 2^31):
            // time never runs back.
            if (t > elapsed && t < 0x80000000u) elapsed = t;
            if (elapsed >= target) return;
            left = target - elapsed;
            haltable = left >= TickPeriods - now.Position + EventLeast;
        }
        if (!Idle()) continue;
        if (haltable) {
            Halt();
        } else if (EventWaitRefused == 0 && left >= EventLeast && !EventWait(left)) {
            EventWaitRefused = 1;
        }
    }
}
