// The interrupt vectors the door owns from console start-up to the very
// end: INT 1Bh (the BIOS's Ctrl-Break) and INT 23h (DOS's Ctrl-C) to the
// break handler, INT 24h to the critical-error handler, and the PSP's
// terminate address (PSP:0Ah) to the end handler (Start.S).
//
// Every end of the door goes through Terminate, which hands the vectors
// back before the process ends. An end that DOS forces on its own (an
// Abort of a critical error) skips Terminate: DOS puts INT 22h, 23h and 24h
// back from the PSP, then jumps to the terminate address, where the end
// handler puts back INT 1Bh and INT 22h, which DOS does not, before it goes
// on to the terminate address that DOS had.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"

extern "C" {
void BreakHandler();
void CriticalHandler();
void EndHandler();
// Read by the handlers (Start.S), through CS: offset, then segment.
uint16_t OldBreakVector[2];
uint16_t OldTerminate[2];
// AL of the critical-error handler's answer; whether DOS tells in AH which
// answers it allows.
uint8_t CriticalAnswer = 2;
uint8_t CriticalFlagsGiven = 0;
}

namespace {

const uint16_t TerminateAt = 0x0A;  // in the PSP: offset, then segment
const uint8_t AnswerAbort = 2;
const uint8_t AnswerFail = 3;

bool Taken = false;
uint16_t OldCtrlC[2];
uint16_t OldCritical[2];

void GetVector(uint8_t number, uint16_t vector[2])
{
    Registers r = Call(0x21, RegMake(0x35, number));
    vector[0] = r.BX;
    vector[1] = r.ES;
}

void SetVector(uint8_t number, uint16_t offset, uint16_t segment)
{
    Registers r = {};
    r.AX = RegMake(0x25, number);
    r.DX = offset;
    r.DS = segment;
    r.ES = OwnSegment();
    Intr(0x21, r);
}

uint16_t Offset(void (*handler)()) { return uint16_t(reinterpret_cast<uintptr_t>(handler)); }

// The PSP is the first 256 bytes of the program's own segment.
void PokePsp(uint16_t at, uint16_t value) { asm volatile("movw %0, (%1)" : : "r"(value), "b"(at) : "memory"); }

}  // namespace

void TakeVectors()
{
    if (Taken) return;
    // Fail (AL = 3) exists from DOS 3.0 on: the call that met the error comes
    // back with carry and code 83; from DOS 3.10 on AH says whether this
    // error allows it. DOS 2 offers Ignore, Retry and Abort only: Ignore
    // takes a sector that was never read or written as done (a FAT or
    // directory sector among them, which later writes could spread over the
    // disk) and Retry can wait for ever on a drive that is not ready, so the
    // answer there, and wherever Fail is not allowed, is Abort: an end that
    // DOS makes and the end handler follows.
    uint16_t version = Call(0x21, 0x3000).AX;
    uint8_t major = RegLo(version), minor = RegHi(version);
    CriticalAnswer = major >= 3 ? AnswerFail : AnswerAbort;
    CriticalFlagsGiven = major > 3 || (major == 3 && minor >= 10) ? 1 : 0;
    GetVector(0x1B, OldBreakVector);
    GetVector(0x23, OldCtrlC);
    GetVector(0x24, OldCritical);
    uint16_t self = OwnSegment();
    OldTerminate[0] = PeekWord(self, TerminateAt);
    OldTerminate[1] = PeekWord(self, TerminateAt + 2);
    SetVector(0x1B, Offset(&BreakHandler), self);
    SetVector(0x23, Offset(&BreakHandler), self);
    SetVector(0x24, Offset(&CriticalHandler), self);
    PokePsp(TerminateAt, Offset(&EndHandler));
    PokePsp(TerminateAt + 2, self);
    Taken = true;
}

void GiveVectorsBack()
{
    if (!Taken) return;
    Taken = false;
    PokePsp(TerminateAt, OldTerminate[0]);
    PokePsp(TerminateAt + 2, OldTerminate[1]);
    SetVector(0x24, OldCritical[0], OldCritical[1]);
    SetVector(0x23, OldCtrlC[0], OldCtrlC[1]);
    SetVector(0x1B, OldBreakVector[0], OldBreakVector[1]);
}
