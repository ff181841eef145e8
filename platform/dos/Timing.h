// The DOS waits' timing: the timer chip read with the tick count, the time
// slice given up, and the millisecond delay measured by them. It needs only
// the few machine pieces declared first, so the fake machine runs it too
// (its timer chip and BIOS as the tests script them).
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

// ---- what the timing needs of the machine (DOS: Machine.cpp, Wait.cpp)

// A software interrupt with DS and ES set to the program's own segment, for
// the platform's own DOS and BIOS calls. Returns the registers as the
// service left them.
Registers Call(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
uint8_t InPort(uint8_t port);
void OutPort(uint8_t port, uint8_t value);
// CLI; EnableInterrupts (the seam's) is STI.
void DisableInterrupts();
// HLT with interrupts on: until the next interrupt.
void Halt();
// The AT BIOS's event wait (INT 15h AH = 83h) for about `periods` timer-chip
// periods (at most a little over a tick), halted until the BIOS sets its
// flag, the wait cancelled on every way out that armed it. False when the
// BIOS refused the wait or let the time pass without the flag.
bool EventWait(uint32_t periods);

// ---- the timing

// The waits' state for a run: the host multitasker the detection found (0
// none, 1 DoubleDOS, 2 DESQview, 3-5 Windows or OS/2, which release like
// none), its virtual-machine release not asked yet, the timer chip not
// looked at yet, the BIOS's event wait not refused yet. All of it starts
// zero, so that a wait before the detection finds a plain DOS.
void StartWaits(uint8_t hostKind);

// The BIOS tick count and the timer chip's position inside the current tick,
// read as one consistent pair.
struct FineClock {
    uint32_t Ticks;     // the BIOS count at 0040h:006Ch
    uint32_t Position;  // timer-chip periods since that tick began, 0-65535
    // False where the chip gives no position (Position is 0): the tick's
    // edges are all this clock sees.
    bool PositionKnown;
};
FineClock ReadFineClock();

// Gives the time slice up once by the host's own call: DESQview INT 15h
// AX = 1000h, DoubleDOS INT 21h AX = EE01h; otherwise INT 2Fh AX = 1680h
// while the host answers it, else INT 28h. Returns with interrupts on; true
// when the slice went by INT 28h alone, so that no host holds the door and
// a halt may follow.
bool Idle();

// Waits `ms` milliseconds by the clock, giving the slice up meanwhile (the
// door's Delay, without the console's flush).
void DelayByClock(uint16_t ms);
