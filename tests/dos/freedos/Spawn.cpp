// SPAWN: the FreeDOS tier's helper on a real DOS. Each report is one line
// on the debug port E9h, where the runner reads it as it happens.
//
//   SPAWN PROG [TAIL]          runs PROG (a full path) by EXEC with TAIL as
//                              its command tail; reports "exit N type T"
//                              (INT 21h 4Dh) and every interrupt vector the
//                              run left changed, "vector NN moved", then
//                              "vectors moved K" (INT 22h pointing back into
//                              SPAWN, as DOS leaves it after EXEC, is not
//                              moved); ends with PROG's exit code
//   SPAWN /L FILE PROG [TAIL]  the same while it holds a lock of FILE's
//                              first 12 bytes (opened deny-none): "held",
//                              or "hold error E" and no run; after the run
//                              "released" or "release error E"
//   SPAWN /F FILE              whether FILE is free: opened deny-all (no
//                              other handle open on it) and locked whole
//                              (no lock left in it): "free", or "busy open
//                              E" or "busy lock E"; exit code 0 or 1
//   SPAWN /C FILE              opens FILE with a critical-error handler of
//                              its own, which counts the errors DOS raises
//                              and answers Fail: "critical N", then
//                              "opened" or "open error E"
//   SPAWN /M WORDS             "mark WORDS TICK" (the BIOS tick count)
//   SPAWN /Q N                 ends the machine: N to qemu's debug-exit port
#include "Dos.h"

namespace {

using dos::Text;

Text Out;

void Send()
{
    for (uint16_t i = 0; i < Out.Length; ++i) asm volatile("outb %0, $0xE9" : : "a"(Out.Buffer[i]));
    Out.Length = 0;
}

void Report(const char* what, uint32_t n)
{
    Out.Add(what);
    Out.AddChar(' ');
    Out.AddNumber(n);
    Out.Line();
    Send();
}

void Report(const char* what)
{
    Out.Add(what);
    Out.Line();
    Send();
}

uint32_t Ticks() { return uint32_t(dos::FarWord(0x40, 0x6E)) << 16 | dos::FarWord(0x40, 0x6C); }

// Region lock (AL 0) or unlock (AL 1) of the first `length` bytes; the DOS
// code, 0 when done.
uint16_t Region(uint8_t al, uint16_t handle, uint16_t lengthHigh, uint16_t lengthLow)
{
    dos::Regs r = {uint16_t(0x5C00 | al), handle, 0, 0, lengthHigh, lengthLow, false};
    dos::Int21(r);
    return r.Carry ? r.AX : 0;
}

// The EXEC parameter block: the environment (0: the parent's), the command
// tail and the two FCBs, far pointers.
struct ExecBlock {
    uint16_t Environment;
    uint16_t Tail[2];
    uint16_t Fcb1[2];
    uint16_t Fcb2[2];
};

char Tail[128];
char Path[128];
ExecBlock Block;
uint16_t Before[512], After[512];
extern "C" uint16_t SpawnSavedSp;
uint16_t SpawnSavedSp;

uint16_t Segment()
{
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}

// EXEC (4B00h); DOS keeps no register of ours but CS and IP, so SS:SP and
// the segment registers come back from our own copies. The DOS code, 0 when
// the program ran.
uint16_t Exec()
{
    const uint16_t self = Segment();
    Block = {0, {uint16_t(uintptr_t(Tail)), self}, {0x5C, self}, {0x6C, self}};
    uint16_t ax = 0x4B00;
    uint8_t carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %%sp, %%cs:SpawnSavedSp\n\t"
        "int $0x21\n\t"
        "movw %%cs, %%bp\n\t"
        "movw %%bp, %%ss\n\t"
        "movzwl %%cs:SpawnSavedSp, %%esp\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "setc %1"
        : "+a"(ax), "=q"(carry)
        : "d"(uint16_t(uintptr_t(Path))), "b"(uint16_t(uintptr_t(&Block)))
        : "ecx", "esi", "edi", "memory", "cc");
    return carry ? ax : 0;
}

void ReadVectors(uint16_t* into)
{
    for (uint16_t i = 0; i < 512; ++i) into[i] = dos::FarWord(0, uint16_t(i * 2));
}

// PROG [TAIL] into Path and Tail (its length byte, the text, CR).
bool TakeProgram(const char*& p)
{
    if (!dos::NextWord(p, Path, sizeof Path)) return false;
    while (*p == ' ') ++p;
    uint8_t n = 0;
    Tail[1] = ' ';
    while (p[n] && n < 120) {
        Tail[2 + n] = p[n];
        ++n;
    }
    Tail[0] = char(n ? n + 1 : 0);
    Tail[n ? 2 + n : 1] = '\r';
    return true;
}

int Run(const char* p)
{
    if (!TakeProgram(p)) return 254;
    ReadVectors(Before);
    uint16_t error = Exec();
    ReadVectors(After);
    if (error) {
        Report("exec error", error);
        return 254;
    }
    dos::Regs r = {0x4D00, 0, 0, 0, 0, 0, false};
    dos::Int21(r);
    Out.Add("exit ");
    Out.AddNumber(r.AX & 0xFF);
    Out.Add(" type ");
    Out.AddNumber(r.AX >> 8);
    Out.Line();
    Send();
    uint16_t moved = 0;
    for (uint16_t v = 0; v < 256; ++v) {
        if (Before[2 * v] == After[2 * v] && Before[2 * v + 1] == After[2 * v + 1]) continue;
        // DOS points INT 22h at EXEC's return into this program, from the
        // ended program's PSP: the door's own terminate address is not there.
        if (v == 0x22 && After[2 * v + 1] == Segment()) continue;
        static const char Hex[] = "0123456789ABCDEF";
        char name[] = "vector 00 moved";
        name[7] = Hex[v >> 4];
        name[8] = Hex[v & 15];
        Report(name);
        ++moved;
    }
    Report("vectors moved", moved);
    return r.AX & 0xFF;
}

int Hold(const char* p)
{
    char file[128];
    if (!dos::NextWord(p, file, sizeof file)) return 254;
    uint16_t h = dos::Open(file, 0x42);
    if (h == 0xFFFF) {
        Report("hold error open");
        return 254;
    }
    uint16_t error = Region(0, h, 0, 12);
    if (error) {
        Report("hold error", error);
        dos::Close(h);
        return 254;
    }
    Report("held");
    int code = Run(p);
    error = Region(1, h, 0, 12);
    if (error)
        Report("release error", error);
    else
        Report("released");
    dos::Close(h);
    return code;
}

// The critical-error handler of SPAWN /C: counts, answers Fail (AL = 3).
extern "C" uint16_t SpawnCriticalErrors;
uint16_t SpawnCriticalErrors;
extern "C" void SpawnCritical();
asm(".text\n"
    "SpawnCritical:\n\t"
    "incw %cs:SpawnCriticalErrors\n\t"
    "movb $3, %al\n\t"
    "iret\n");

int Critical(const char* p)
{
    char file[128];
    if (!dos::NextWord(p, file, sizeof file)) return 254;
    // DOS puts INT 24h back from the PSP when SPAWN ends.
    dos::SetVector(0x24, SpawnCritical);
    dos::Regs r = {0x3D42, 0, 0, uint16_t(uintptr_t(file)), 0, 0, false};
    dos::Int21(r);
    Report("critical", SpawnCriticalErrors);
    if (r.Carry) {
        Report("open error", r.AX);
        return 1;
    }
    dos::Close(r.AX);
    Report("opened");
    return 0;
}

int Free(const char* p)
{
    char file[128];
    if (!dos::NextWord(p, file, sizeof file)) return 254;
    dos::Regs r = {0x3D12, 0, 0, uint16_t(uintptr_t(file)), 0, 0, false};
    dos::Int21(r);
    if (r.Carry) {
        Report("busy open", r.AX);
        return 1;
    }
    uint16_t h = r.AX;
    uint16_t error = Region(0, h, 0x7FFF, 0xFFFF);
    if (!error) error = Region(1, h, 0x7FFF, 0xFFFF);
    dos::Close(h);
    if (error) {
        Report("busy lock", error);
        return 1;
    }
    Report("free");
    return 0;
}

}  // namespace

extern "C" int main()
{
    // A .COM holds all memory; 64 KiB (its segment, stack at the top) stay
    // ours, the rest is the child's.
    dos::Regs shrink = {0x4A00, 0x1000, 0, 0, 0, 0, false};
    dos::Int21(shrink);
    const char* p = dos::CommandLine();
    while (*p == ' ') ++p;
    if (p[0] == '/' && p[1]) {
        const char mode = char(p[1] | 0x20);
        p += 2;
        while (*p == ' ') ++p;
        if (mode == 'l') return Hold(p);
        if (mode == 'f') return Free(p);
        if (mode == 'c') return Critical(p);
        if (mode == 'm') {
            Out.Add("mark ");
            Out.Add(p);
            Out.AddChar(' ');
            Out.AddNumber(Ticks());
            Out.Line();
            Send();
            return 0;
        }
        if (mode == 'q') {
            uint32_t n = 0;
            dos::ParseNumber(p, n);
            asm volatile("outb %0, $0xF4" : : "a"(uint8_t(n)));
            for (;;) asm volatile("hlt");
        }
        return 254;
    }
    return Run(p);
}
