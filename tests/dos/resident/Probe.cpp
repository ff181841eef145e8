// PROBE.COM: calls the services HOOK.COM answers and writes each answer into
// a file, one line per call, so that a test can compare them with the script.
//
//   PROBE OUT DATA step...
//     L<n>        n locks of bytes 0-11 of DATA      "lock <code>" (0: granted)
//     U<n>        n unlocks of the same bytes        "unlock <code>"
//     R<n>:<s>    n reads of s bytes from byte 0     "read <code>" or "read ok <bytes>"
//     C<n>        n time-of-day readings             "clock <flag>"
//     Q<n>        n readings, one line for them all  "clocks <n> flagged <readings with the flag>"
//     S<y>-<m>-<d> a set-date call                   "setdate <AL>"
//     W0          clears the screen (INT 10h AX = 0600h) "wiped"
//     O<n>        n opens of DATA                    "open <code>" or "open ok"
//     F<n>        n searches for DATA                "find <code>"
//     A<a>        PROBE's own critical-error handler from here on: answers
//                 AL = a & 3, first calls DOS (AH = 30h) when a & 4, changes
//                 BX when a & 8
//     K0          the handler's calls and the last one's registers
//                 "critical <calls> ah <AH> al <AL> di <DI> device <attribute at BP:SI+4>"
//     B0          PROBE's own Ctrl-C handler from here on, one that returns
//                 to DOS (IRET)
//   A program that DOS ends on the way (an abort) writes no file.
#include "Dos.h"

// The handlers of A and B, and what the critical-error one saw.
extern "C" {
void ProbeInt24();
void ProbeInt23();
uint16_t CritCalls, CritAx, CritDi, CritAttr, CritAnswer;
}
asm(R"(
        .text
        .globl ProbeInt24, ProbeInt23
ProbeInt24:
        incw %cs:CritCalls
        movw %ax, %cs:CritAx
        movw %di, %cs:CritDi
        pushw %ds
        movw %bp, %ds
        movw 4(%si), %ax
        movw %ax, %cs:CritAttr
        popw %ds
        testw $4, %cs:CritAnswer
        jz 1f
        movb $0x30, %ah
        int $0x21
1:      testw $8, %cs:CritAnswer
        jz 1f
        notw %bx
1:      movw %cs:CritAnswer, %ax
        andw $3, %ax
        iretw
ProbeInt23:
        iretw
)");

namespace {

using dos::Regs;
dos::Text Out;
uint8_t Data[1024];

void Result(const char* what, bool carry, uint16_t code)
{
    Out.Add(what);
    Out.AddChar(' ');
    Out.AddNumber(carry ? code : 0);
    Out.Line();
}

void Locks(uint16_t handle, uint8_t action, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        Regs r = {uint16_t(0x5C00 | action), handle, 0, 0, 0, 12, false};
        dos::Int21(r);
        Result(action == 0 ? "lock" : "unlock", r.Carry, r.AX);
    }
}

void Reads(uint16_t handle, uint32_t n, uint16_t size)
{
    for (uint32_t i = 0; i < n; ++i) {
        Regs seek = {0x4200, handle, 0, 0, 0, 0, false};
        dos::Int21(seek);
        Regs r = {0x3F00, handle, size, uint16_t(uintptr_t(Data)), 0, 0, false};
        dos::Int21(r);
        if (r.Carry) {
            Result("read", true, r.AX);
        } else {
            Out.Add("read ok ");
            Out.AddNumber(r.AX);
            Out.Line();
        }
    }
}

void Clocks(uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        Regs r = {0x0000, 0, 0, 0, 0, 0, false};
        dos::Int1A(r);
        Out.Add("clock ");
        Out.AddNumber(r.AX & 0xFF);
        Out.Line();
    }
}

void QuietClocks(uint32_t n)
{
    uint32_t flagged = 0;
    for (uint32_t i = 0; i < n; ++i) {
        Regs r = {0x0000, 0, 0, 0, 0, 0, false};
        dos::Int1A(r);
        if ((r.AX & 0xFF) != 0) ++flagged;
    }
    Out.Add("clocks ");
    Out.AddNumber(n);
    Out.Add(" flagged ");
    Out.AddNumber(flagged);
    Out.Line();
}

void Opens(const char* name, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        Regs r = {0x3D00, 0, 0, uint16_t(uintptr_t(name)), 0, 0, false};
        dos::Int21(r);
        if (r.Carry) {
            Result("open", true, r.AX);
        } else {
            Out.Add("open ok");
            Out.Line();
            dos::Close(r.AX);
        }
    }
}

void Finds(const char* name, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        Regs r = {0x4E00, 0, 0, uint16_t(uintptr_t(name)), 0, 0, false};
        dos::Int21(r);
        Result("find", r.Carry, r.AX);
    }
}

void Critical()
{
    Out.Add("critical ");
    Out.AddNumber(CritCalls);
    Out.Add(" ah ");
    Out.AddNumber(CritAx >> 8);
    Out.Add(" al ");
    Out.AddNumber(CritAx & 0xFF);
    Out.Add(" di ");
    Out.AddNumber(CritDi);
    Out.Add(" device ");
    Out.AddNumber(CritAttr);
    Out.Line();
}

}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    char out[64], data[64], step[64];
    if (!dos::NextWord(p, out, sizeof out) || !dos::NextWord(p, data, sizeof data)) return 1;
    // DATA is opened at the first step that needs its handle, so that the
    // steps before it meet the hook's script first.
    uint16_t handle = 0xFFFF;
    while (dos::NextWord(p, step, sizeof step)) {
        const char* s = step + 1;
        uint32_t n = 0, size = 0, month = 0, day = 0;
        bool ok = dos::ParseNumber(s, n);
        char kind = char(step[0] | 0x20);
        if (handle == 0xFFFF && (kind == 'l' || kind == 'u' || kind == 'r')) {
            handle = dos::Open(data, 0x42);
            if (handle == 0xFFFF) return 2;
        }
        switch (step[0] | 0x20) {
        case 'l': Locks(handle, 0, n); break;
        case 'u': Locks(handle, 1, n); break;
        case 'r':
            ok = ok && *s++ == ':' && dos::ParseNumber(s, size) && size <= sizeof Data;
            if (ok) Reads(handle, n, uint16_t(size));
            break;
        case 'c': Clocks(n); break;
        case 'o': Opens(data, n); break;
        case 'f': Finds(data, n); break;
        case 'a':
            CritAnswer = uint16_t(n);
            dos::SetVector(0x24, ProbeInt24);
            break;
        case 'k': Critical(); break;
        case 'b': dos::SetVector(0x23, ProbeInt23); break;
        case 'q': QuietClocks(n); break;
        case 'w': {
            uint16_t ax = 0x0600, bx = 0x0700, cx = 0, dx = 0x184F;
            asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
            Out.Add("wiped");
            Out.Line();
            break;
        }
        case 's': {
            ok = ok && *s++ == '-' && dos::ParseNumber(s, month) && *s++ == '-' && dos::ParseNumber(s, day);
            Regs r = {0x2B00, 0, uint16_t(n), uint16_t(month << 8 | day), 0, 0, false};
            if (ok) {
                dos::Int21(r);
                Out.Add("setdate ");
                Out.AddNumber(r.AX & 0xFF);
                Out.Line();
            }
            break;
        }
        default: ok = false;
        }
        if (!ok || *s) return 3;
    }
    if (handle != 0xFFFF) dos::Close(handle);
    return Out.SaveAs(out) ? 0 : 4;
}
