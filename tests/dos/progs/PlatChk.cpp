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
//   V  the vectors (1Bh, 23h, 24h, the PSP's terminate address) are the
//      door's after the console's start and still after its stop, and DOS's
//      own again once they are handed back: 0 when so, 1 when not;
//   E  checking on, the end (code 7) with an exit handler that raises a
//      Ctrl-Break and writes to the console: the break ends nothing, the
//      handlers run once, exit code 7 (255 when the break ended the run);
//   M  a memory block larger than the room the program has: the error exit
//      with 203 (else exit 1);
//   K  F1 (scan code 3Bh, no character) put into the keyboard buffer and two
//      key reads: exit code the second read when the first gave 0, else 1;
//   R  one key read: exit code the key;
//   F  the file operations on DATA.BIN, which the test makes 100 bytes long:
//      exit code the number of the first step that went wrong, 0 when none;
//   Tn the BIOS tick count (0040h:006Ch) in decimal, written to Tn.TXT: a
//      stamp by the machine's own clock, which host load cannot stretch.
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

// Open in mode 66, size in records of 10, a short read at the end, a write
// of no bytes (which DOS would take as "cut here"), a write of 3 bytes at
// 50 read back, the position kept by a size query, a reopen through the
// record that is still open, close, and a read on the closed file.
uint8_t CheckFiles()
{
    PString name;
    PStrAssign(name, "DATA.BIN");
    FileRec f, g;
    FileAssign(f, name);
    FileAssign(g, name);
    SetFileMode(66);
    FileReset(f, 10);
    if (IoResult() != 0 || f.State != FileIsOpen) return 1;
    if (FileSize(f) != 10 || IoResult() != 0) return 2;
    uint8_t buffer[32];
    FileSeek(f, 9);
    FileBlockRead(f, buffer, 2);
    if (IoResult() != IoShortRead) return 3;
    FileSeek(f, 2);
    FileBlockWrite(f, buffer, 0);
    if (IoResult() != 0) return 4;
    FileReset(f, 1);
    FileSeek(f, 50);
    FileBlockWrite(f, "abc", 3);
    if (IoResult() != 0) return 5;
    FileSeek(f, 49);
    if (FileSize(f) != 100) return 6;
    FileBlockRead(f, buffer, 5);
    if (IoResult() != 0 || buffer[0] != 'd' || buffer[1] != 'a' || buffer[3] != 'c' || buffer[4] != 'd') return 6;
    FileReset(g, 1);
    FileReset(g, 1);
    if (IoResult() != 0 || FileSize(g) != 100) return 7;
    FileClose(g);
    FileClose(f);
    if (IoResult() != 0) return 8;
    FileBlockRead(f, buffer, 1);
    if (IoResult() != IoFileNotOpen) return 9;
    return 0;
}

void BreakWhileEnding()
{
    CtrlBreak();
    WriteChar('.');
}

void WriteTicks(uint8_t which)
{
    const uint32_t ticks = (uint32_t(PeekWord(0x40, 0x6E)) << 16) | PeekWord(0x40, 0x6C);
    char name[] = "T?.TXT";
    name[1] = char(which);
    char text[12];
    int at = sizeof text;
    uint32_t rest = ticks;
    do {
        text[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    Registers f = Call(0x21, 0x3C00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(name)));
    if (Carry(f)) Terminate(1);
    Call(0x21, 0x4000, f.AX, uint16_t(sizeof text - at), uint16_t(reinterpret_cast<uintptr_t>(text + at)));
    Call(0x21, 0x3E00, f.AX);
    Terminate(0);
}

uint32_t Vector(uint8_t number)
{
    Registers r = Call(0x21, RegMake(0x35, number));
    return (uint32_t(r.ES) << 16) | r.BX;
}

// The PSP's terminate address (PSP:0Ah).
uint32_t Terminating() { return (uint32_t(PeekWord(OwnSegment(), 0x0C)) << 16) | PeekWord(OwnSegment(), 0x0A); }
}  // namespace

extern "C" void ProgramMain()
{
    uint8_t mode = uint8_t(PeekWord(OwnSegment(), 0x82) & 0xFF);
    if (mode == 'V') {
        const uint8_t numbers[] = {0x1B, 0x23, 0x24};
        uint32_t found[3], terminate = Terminating();
        for (int i = 0; i < 3; ++i) found[i] = Vector(numbers[i]);
        ConsoleStart();
        bool ok = true;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) ok = ok && Vector(numbers[i]) != found[i];
            ok = ok && Terminating() != terminate;
            ConsoleStop();
        }
        GiveVectorsBack();
        for (int i = 0; i < 3; ++i) ok = ok && Vector(numbers[i]) == found[i];
        Terminate(ok && Terminating() == terminate ? 0 : 1);
    }
    if (mode == 'T') WriteTicks(uint8_t(PeekWord(OwnSegment(), 0x82) >> 8));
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
    if (mode == 'E') {
        InstallExitHandler(BreakWhileEnding);
        DosExit(7);
    }
    if (mode == 'F') Terminate(CheckFiles());
    if (mode == 'R') Terminate(ReadKey());
    if (mode == 'M') {
        GetMem(0xF000);
        Terminate(1);
    }
    if (mode == 'B') CtrlBreak();
    WriteChar('.');
    Terminate(1);
}
