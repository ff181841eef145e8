// The door's waits on the machine: its interrupt calls (the idle call
// followed by a halt), the timer chip's ports, the halt, the BIOS's event
// wait and the millisecond delay; their timing is Timing.cpp's.
#include "platform/dos/Dos.h"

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

uint8_t InPort(uint8_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(uint16_t(port)));
    return value;
}

void OutPort(uint8_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "d"(uint16_t(port))); }

void DisableInterrupts() { asm volatile("cli"); }

// Told once, by the detection at start-up, which starts the waits' state.
void SetHostMultitasker(uint8_t kind) { StartWaits(kind); }

void Halt() { asm volatile("sti\n\thlt"); }

namespace {

// The flag byte, in the door's own segment, where ES:BX points the BIOS:
// the BIOS counts the microseconds down on the real-time clock's periodic
// interrupt and sets its bit 7 when they have passed.
volatile uint8_t EventFlag;
// The flag comes within the time asked (at most a little over a tick) and
// the periodic interrupt's millisecond; two whole ticks more without it and
// the BIOS does not keep its word.
const uint32_t EventBoundTicks = 2;

}  // namespace

// The BIOS refuses with carry (AH = 80h busy or 86h not supported).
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
    if (Carry(r)) return false;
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
    return came;
}

void Delay(uint16_t ms)
{
    ConsoleFlush();
    DelayByClock(ms);
}
