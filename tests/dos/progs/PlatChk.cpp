// PLATCHK MODE: pieces of the DOS platform that the door's own runs do not
// reach, on the real BIOS and DOS: break checking and the error exit. An
// exit handler writes EXITED.TXT, so that an end through the handlers shows.
// Modes:
//   B  checking on, then a Ctrl-Break (INT 1Bh, as the BIOS issues it) and
//      a console write: the run must end there with 255 (else exit 1);
//   C  checking on, a Ctrl-C waiting in the keyboard buffer, then a console
//      write: the same;
//   O  checking off, a Ctrl-Break and a write, then a key read: exit code
//      the key read (a Ctrl-C or a Ctrl-Break reads as 3);
//   V  the break vectors after the console's start and stop are DOS's own
//      again: 0 when they are, 1 when not;
//   M  a memory block larger than the room the program has: the error exit
//      with 203 (else exit 1);
//   K  F1 (scan code 3Bh, no character) put into the keyboard buffer and two
//      key reads: exit code the second read when the first gave 0, else 1.
#include "platform/dos/Dos.h"

namespace {
char Marker[] = "EXITED.TXT";

void WriteMarker()
{
    Registers f = Call(0x21, 0x3C00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(Marker)));
    if (!Carry(f)) Call(0x21, 0x3E00, f.AX);
}

void CtrlBreak()
{
    Registers r = {};
    CallRegs(0x1B, r);
}

uint32_t Vector(uint8_t number)
{
    Registers r = Call(0x21, RegMake(0x35, number));
    return (uint32_t(r.ES) << 16) | r.BX;
}
}  // namespace

extern "C" void ProgramMain()
{
    uint8_t mode = uint8_t(PeekWord(OwnSegment(), 0x82) & 0xFF);
    if (mode == 'V') {
        uint32_t breakVector = Vector(0x1B), ctrlC = Vector(0x23);
        ConsoleStart();
        bool hooked = Vector(0x1B) != breakVector && Vector(0x23) != ctrlC;
        ConsoleStop();
        Terminate(hooked && Vector(0x1B) == breakVector && Vector(0x23) == ctrlC ? 0 : 1);
    }
    ConsoleStart();
    InstallExitHandler(WriteMarker);
    if (mode == 'O') {
        SetBreakCheck(false);
        CtrlBreak();
        WriteChar('.');
        Terminate(ReadKey());
    }
    if (mode == 'K') {
        Call(0x16, 0x0500, 0, 0x3B00);
        uint8_t first = ReadKey();
        uint8_t second = ReadKey();
        Terminate(first == 0 ? second : 1);
    }
    if (mode == 'M') {
        GetMem(0xF000);
        Terminate(1);
    }
    if (mode == 'B') CtrlBreak();
    WriteChar('.');
    Terminate(1);
}
