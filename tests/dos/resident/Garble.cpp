// GARBLE.COM: a resident test program that stands for a video BIOS which
// keeps nothing it does not have to: every INT 10h goes on to the BIOS, and
// every general register but SP comes back changed, but for what the
// service returns (Garble.S).
//
//   GARBLE          install, resident
//   GARBLE /C FILE  write "calls N", the INT 10h calls the resident copy
//                   has seen, into FILE ("garble absent" without one)
//   GARBLE /T FILE  call INT 10h to read the cursor (AH = 03h) and to set
//                   it where it stands (AH = 02h) with every register
//                   given, and write into FILE, one "name value" line each:
//                   whether the read gave the cursor and its shape as the
//                   BIOS keeps them, how many of the registers that each
//                   call does not return came back as given (of the low
//                   words and the high halves), and whether DS and ES were
//                   kept
#include "Dos.h"
#include "GarbleState.h"

extern "C" void GarbleInt10();
extern "C" uint8_t GarbleKeep[256];
extern "C" uint16_t GarbleOld10[2];
extern "C" const char GarbleSignature[];
extern "C" uint32_t GarbleCalls;
extern "C" const char _end[];

namespace {

using dos::Text;

Text Out;

// What each function returns, by AH; the rest of AX to DX is garbled, and
// so are BP, SI and DI, but where a function returns BP. Functions left out
// here return nothing.
void FillKeepTable()
{
    const struct {
        uint8_t Function, Keep;
    } returns[] = {
        {0x00, GARBLE_KEEP_AX},                                    // the mode's flag in AL on some
        {0x03, GARBLE_KEEP_CX | GARBLE_KEEP_DX},                   // cursor shape and place
        {0x04, GARBLE_KEEP_AX | GARBLE_KEEP_BX | GARBLE_KEEP_CX | GARBLE_KEEP_DX},  // light pen
        {0x08, GARBLE_KEEP_AX},                                    // character and attribute
        {0x0D, GARBLE_KEEP_AX},                                    // pixel
        {0x0F, GARBLE_KEEP_AX | GARBLE_KEEP_BH},                   // mode, columns, page
        {0x10, GARBLE_KEEP_AX | GARBLE_KEEP_BX | GARBLE_KEEP_CX | GARBLE_KEEP_DX},  // palette reads
        {0x11, GARBLE_KEEP_AX | GARBLE_KEEP_BX | GARBLE_KEEP_CX | GARBLE_KEEP_DX | GARBLE_KEEP_BP},  // font
        {0x12, GARBLE_KEEP_AX | GARBLE_KEEP_BX | GARBLE_KEEP_CX},  // adapter information
        {0x1A, GARBLE_KEEP_AX | GARBLE_KEEP_BX},                   // display combination
        {0x1B, GARBLE_KEEP_AX},                                    // state information
        {0x1C, GARBLE_KEEP_AX | GARBLE_KEEP_BX},                   // state save and restore
        {0x4F, GARBLE_KEEP_AX | GARBLE_KEEP_BX | GARBLE_KEEP_CX | GARBLE_KEEP_DX},  // VESA
    };
    for (const auto& r : returns) GarbleKeep[r.Function] = r.Keep;
}

// The resident copy's segment, when vector 10h leads to one.
bool Resident(uint16_t& segment)
{
    uint16_t v[2];
    dos::GetVector(0x10, v);
    if (v[0] != uint16_t(uintptr_t(GarbleInt10))) return false;
    for (uint16_t i = 0; i < GARBLE_SIGNATURE_SIZE; i += 2)
        if (dos::FarWord(v[1], uint16_t(uintptr_t(GarbleSignature) + i)) !=
            uint16_t(uint8_t(GarbleSignature[i]) | uint8_t(GarbleSignature[i + 1]) << 8))
            return false;
    segment = v[1];
    return true;
}

void Line(const char* name, uint32_t value)
{
    Out.Add(name);
    Out.AddChar(' ');
    Out.AddNumber(value);
    Out.Line();
}

int DumpCalls(const char* file)
{
    uint16_t segment;
    if (Resident(segment)) {
        uint16_t at = uint16_t(uintptr_t(&GarbleCalls));
        Line("calls", uint32_t(dos::FarWord(segment, at)) | uint32_t(dos::FarWord(segment, uint16_t(at + 2))) << 16);
    } else {
        Out.Add("garble absent");
        Out.Line();
    }
    return Out.SaveAs(file) ? 0 : 2;
}

}  // namespace

struct ProbeBlock {
    uint32_t Reg[7];  // EAX, EBX, ECX, EDX, ESI, EDI, EBP
    uint16_t Ds, Es;
};
extern "C" void GarbleProbe(ProbeBlock* block);

namespace {

enum { Eax, Ebx, Ecx, Edx, Esi, Edi, Ebp };

// A call with every register given a value of its own; how many of the
// registers in `returned` (a bit a register, by the order above) the call
// does not return but came back as given: their low words, then the high
// halves of all seven.
uint16_t Unchanged(ProbeBlock& b, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint8_t returned)
{
    const uint16_t low[7] = {ax, bx, cx, dx, 0x5151, 0xD1D1, 0xB7B7};
    ProbeBlock given;
    for (int i = 0; i < 7; ++i) given.Reg[i] = uint32_t(0x1234 + 0x1111 * i) << 16 | low[i];
    b = given;
    GarbleProbe(&b);
    uint16_t same = 0;
    for (int i = 0; i < 7; ++i) {
        if ((returned >> i & 1) == 0 && uint16_t(b.Reg[i]) == uint16_t(given.Reg[i])) ++same;
        if (b.Reg[i] >> 16 == given.Reg[i] >> 16) ++same;
    }
    return same;
}

uint16_t OwnSegment()
{
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

int SelfTest(const char* file)
{
    static ProbeBlock b;
    uint16_t place = dos::FarWord(0x40, 0x50), shape = dos::FarWord(0x40, 0x60);  // page 0's
    uint16_t read = Unchanged(b, 0x0300, 0x0000, 0x0000, 0x0000, 1 << Ecx | 1 << Edx);
    bool right = uint16_t(b.Reg[Edx]) == place && uint16_t(b.Reg[Ecx]) == shape;
    bool segments = b.Ds == OwnSegment() && b.Es == OwnSegment();
    uint16_t set = Unchanged(b, 0x0200, 0x0000, 0x0000, place, 0);
    segments = segments && b.Ds == OwnSegment() && b.Es == OwnSegment();
    Out.Add(right ? "read-cursor right" : "read-cursor wrong");
    Out.Line();
    Line("read-cursor-unchanged", read);
    Line("set-cursor-unchanged", set);
    Out.Add(segments ? "segments kept" : "segments changed");
    Out.Line();
    return Out.SaveAs(file) ? 0 : 2;
}

[[noreturn]] void Install()
{
    uint16_t segment;
    if (Resident(segment)) {
        Out.Add("GARBLE: already resident");
        Out.Line();
        Out.Show();
        dos::Exit(1);
    }
    FillKeepTable();
    dos::GetVector(0x10, GarbleOld10);
    dos::SetVector(0x10, GarbleInt10);
    Out.Add("GARBLE resident");
    Out.Line();
    Out.Show();
    dos::StayResident(_end);
}

}  // namespace

extern "C" int main()
{
    const char* p = dos::CommandLine();
    char word[64];
    if (dos::NextWord(p, word, sizeof word) && word[0] == '/' && word[1] && !word[2]) {
        char mode = char(word[1] | 0x20);
        char file[64];
        if (!dos::NextWord(p, file, sizeof file)) return 1;
        if (mode == 'c') return DumpCalls(file);
        if (mode == 't') return SelfTest(file);
        return 1;
    }
    Install();
}
