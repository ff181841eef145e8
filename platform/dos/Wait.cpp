// The door's waits: its interrupt calls (the idle call followed by a halt),
// the release of the time slice to the host, the timer chip read with the
// tick count, and the millisecond delay.
#include "platform/dos/Dos.h"

namespace {

const uint32_t TicksPerDay = 0x1800B0;
const uint32_t TickPeriods = 65536;  // timer-chip periods a tick
// Halt only while more than a tick and a margin are left: the timer's
// interrupt then ends the halt well before the delay ends.
const uint32_t HaltMargin = TickPeriods + TickPeriods / 8;

// The host's virtual-machine release: -1 not asked yet, 1 answered, 0 absent.
int8_t VmRelease = -1;

uint8_t InPort(uint8_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutPort(uint8_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

// Timer-chip periods from `from` to `to`; the count restarts at midnight.
uint32_t Between(const FineClock& from, const FineClock& to)
{
    uint32_t ticks = to.Ticks >= from.Ticks ? to.Ticks - from.Ticks : to.Ticks + TicksPerDay - from.Ticks;
    return ticks * TickPeriods + to.Position - from.Position;
}

}  // namespace

// The door's own interrupt calls. The DOS idle call (28h) comes back at once
// on a DOS with nothing resident that serves it, so the retry pauses, which
// release the processor through it between their clock readings, would keep
// it busy; after it the processor waits for the next interrupt (the timer's
// tick at the latest), as the host's idle call sleeps to the next tick,
// unless the tick came since the pause's last clock reading.
void Intr(uint8_t number, Registers& regs)
{
    IntrRaw(number, regs);
    if (number == 0x28) WaitForInterrupt();
}

// The timer chip's counter 0 runs the BIOS tick. Its count and status are
// latched together (read-back command) between two equal readings of the
// tick count. In mode 3, the BIOS's square wave, the count runs down twice
// a period, two at a time, and the output is high in the first half; in
// mode 2 it runs down once.
FineClock ReadFineClock()
{
    for (;;) {
        uint32_t before = ReadTickCounter();
        asm volatile("cli");
        OutPort(0x43, 0xC2);
        uint8_t status = InPort(0x40);
        uint8_t low = InPort(0x40);
        uint8_t high = InPort(0x40);
        asm volatile("sti");
        uint32_t after = ReadTickCounter();
        if (before != after) continue;
        uint32_t count = (uint32_t(high) << 8) | low;
        if (count == 0) count = TickPeriods;
        uint32_t position;
        if (((status >> 1) & 3) == 3)
            position = (TickPeriods - count) / 2 + ((status & 0x80) != 0 ? 0 : TickPeriods / 2);
        else
            position = TickPeriods - count;
        if (position >= TickPeriods) position = TickPeriods - 1;
        return FineClock{after, position};
    }
}

// The host multitasker the detection found (0 none, 1 DoubleDOS, 2
// DESQview, 3-5 Windows or OS/2, which release like none).
namespace {
uint8_t HostKind = 0;
}

void SetHostMultitasker(uint8_t kind) { HostKind = kind; }

bool Idle()
{
    bool byHost = true;
    if (HostKind == 2) {
        Call(0x15, 0x1000);  // DESQview: give up the processor
    } else if (HostKind == 1) {
        Call(0x21, 0xEE01);  // DoubleDOS: give away one slice
    } else if (VmRelease != 0 && RegLo(Call(0x2F, 0x1680).AX) == 0x00) {
        VmRelease = 1;
    } else {
        VmRelease = 0;
        Call(0x28, 0x0000);
        byHost = false;
    }
    EnableInterrupts();
    return !byHost;
}

void Halt() { asm volatile("sti\n\thlt"); }

namespace {

// The AT BIOS's event wait (INT 15h, AH = 83h): the BIOS counts the
// microseconds down on the real-time clock's periodic interrupt and sets bit
// 7 of a byte of ours when they have passed. 1 while the BIOS takes it, 0
// for good once it refused or let the time pass without the flag.
uint8_t EventWaitUsable = 1;
// The flag byte, in the door's own segment, where ES:BX points the BIOS.
volatile uint8_t EventFlag;
// The flag comes within the time asked (at most a little over a tick) and
// the periodic interrupt's millisecond; two whole ticks more without it and
// the BIOS does not keep its word.
const uint32_t EventBoundTicks = 2;
// The rest of a wait below half a millisecond (the periodic interrupt's
// period is about 1 ms) is polled through.
const uint32_t EventLeast = 600;

// Waits about `periods` timer-chip periods (at most a little over a tick)
// halted until the event wait's flag is set. Cancels the wait on every way
// out that armed it, so that the BIOS writes nothing once the door has gone on. False
// when the BIOS refused the wait (carry, AH = 80h busy or 86h not
// supported) or the flag did not come within the bound.
bool EventWait(uint32_t periods)
{
    // 1 period = 1,000,000 / 1,193,182 us = 0.838095 us.
    uint32_t us = periods * 838 / 1000;
    EventFlag = 0;
    Registers r = {};
    r.AX = 0x8300;
    r.CX = uint16_t(us >> 16);
    r.DX = uint16_t(us);
    r.BX = uint16_t(uintptr_t(&EventFlag));
    CallRegs(0x15, r);
    // A refused wait was never armed: nothing to cancel (with AH = 80h the
    // running wait is another program's).
    if (Carry(r)) {
        EventWaitUsable = 0;
        return false;
    }
    bool came = true;
    uint32_t armed = ReadTickCounter();
    for (;;) {
        // Interrupts stay off from the test to the halt (STI takes effect
        // after the next instruction), so a flag set just before cannot
        // leave the processor halted until the next timer tick.
        asm volatile("cli\n\ttestb $0x80, %0\n\tjnz 1f\n\tsti\n\thlt\n1:\tsti" : : "m"(EventFlag) : "memory");
        if ((EventFlag & 0x80) != 0) break;
        uint32_t now = ReadTickCounter();
        if (now < armed) armed = now;  // midnight restarted the count
        if (now - armed > EventBoundTicks) {
            came = false;
            break;
        }
    }
    Call(0x15, 0x8301);
    if (!came) EventWaitUsable = 0;
    return came;
}

}  // namespace

// Waits by the clock, not by a counted loop: the tick count and the timer
// chip's position give the time to a microsecond. The slice is given up on
// every pass; while more than a tick is left the processor halts until the
// next interrupt. Under a multitasker with a release call of its own, that
// call gives the slice up and the clock is read after each. Otherwise the
// rest of the wait goes halted by the BIOS's event wait where the BIOS has
// it, else by the idle call, polling the clock.
void Delay(uint16_t ms)
{
    ConsoleFlush();
    uint32_t target = uint32_t(ms) * 1193 + uint32_t(ms) * 182 / 1000;
    FineClock start = ReadFineClock();
    uint32_t elapsed = 0;
    for (;;) {
        uint32_t now = Between(start, ReadFineClock());
        // The chip and the count can disagree by a hair at a tick's edge,
        // which reads as a step back (a difference past 2^31): time never
        // runs back.
        if (now > elapsed && now < 0x80000000u) elapsed = now;
        if (elapsed >= target) return;
        uint32_t left = target - elapsed;
        if (left > HaltMargin) {
            if (Idle()) Halt();
            continue;
        }
        bool hostReleases = HostKind == 1 || HostKind == 2 || VmRelease == 1;
        if (!hostReleases && EventWaitUsable == 1 && left >= EventLeast && EventWait(left)) continue;
        Idle();
    }
}
