// The pieces of the DOS platform that its files share: the interrupt calls,
// far memory, the console's flush and stop, the exit and the vectors; and
// the waits' timing (Timing.h).
#pragma once
#include <stdint.h>
#include "platform/Platform.h"
#include "platform/dos/Timing.h"

// The interrupt call of Call (Timing.h) with the block's registers.
void CallRegs(uint8_t number, Registers& regs);
// The interrupt with the block's registers, DS and ES as given, and what
// the service left put back (Start.S), with no wait after it.
extern "C" void IntrCall(Registers* regs, uint8_t number);
void IntrRaw(uint8_t number, Registers& regs);
inline bool Carry(const Registers& r) { return (r.Flags & 1) != 0; }
// The program's segment (CS = DS = ES = SS).
uint16_t OwnSegment();

// A word of far memory, read through FS.
inline uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset) : "memory");
    return value;
}

// Before every clock reading: interrupts on (a resident program's handler
// may have left them off), and the tick count noted for WaitForInterrupt.
void BeforeClockReading();

// The console's part of every end: what is written shows, and from here on
// a break ends nothing.
void ConsoleStop();
// Writes what the console holds back (a run of one character) and puts the
// BIOS's cursor where the door's stands: before any wait.
void ConsoleFlush();
// Ends the process at once with `code` (INT 21h AH = 4Ch), the vectors
// handed back first.
[[noreturn]] void Terminate(uint8_t code);

// The vectors of the whole run (Vectors.cpp): INT 1Bh and 23h to the break
// handler, INT 24h to the critical-error handler, the PSP's terminate
// address to the end handler; and all of them back as they were found.
void TakeVectors();
void GiveVectorsBack();

// The file calls as DOS makes them, each as its seam function describes it
// (platform/Platform.h); the door's seam functions are these.
void DosFileReset(FileRec& f, uint16_t recSize);
void DosFileRewrite(FileRec& f, uint16_t recSize);
void DosFileClose(FileRec& f);
void DosFileSeek(FileRec& f, int32_t record);
int32_t DosFileSize(FileRec& f);
void DosBlockRead(FileRec& f, void* buffer, uint16_t count);
void DosBlockWrite(FileRec& f, const void* buffer, uint16_t count);
uint16_t DosRegionLock(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length);
uint16_t DosFindFirst(const PString& path, uint8_t attr, SearchRec& found);
// Sets the result the next IoResult fetches.
void SetIoResult(uint16_t code);
