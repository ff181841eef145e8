// SVCCHK MODE: the DOS services' own rules on the real DOS. Exit code the
// number of the first step that went wrong, 0 when none.
//   D  the disk transfer area: a program's own, set before a search of
//      DATA.BIN (100 bytes; the test makes it) and of a file that does not
//      exist, is still the one DOS reports after each search, untouched;
//   E  the environment lookup on a block of the program's own, with names
//      stored in upper, lower and mixed case, then on the one DOS gave,
//      where the batch has set NGTEST=abc;
//   M  the largest memory block: a block of MaxMemBlock's size is given and
//      leaves none, an odd size one less leaves none too (blocks are
//      rounded up to even), and one byte more than the largest takes the
//      error exit with 203 (exit code 203 when every step went right);
//   G  the catch-up of a file grown by 30,000 bytes with a memory pool of
//      25,600 bytes, the door's: SMALL.DAT (the test makes it BIG.DAT's
//      first 100 bytes) open under BIG.DAT's name, as an old handle that
//      still sees the size from before BIG.DAT grew. Afterwards SMALL.DAT
//      is BIG.DAT, which the test compares.
#include "platform/dos/Dos.h"
#include "sharefile/RetriedIo.h"

namespace {

const uint8_t AreaFill = 0xA5;
uint8_t Area[128];

bool AreaIsOurs()
{
    Registers r = Call(0x21, 0x2F00);
    if (r.ES != OwnSegment() || r.BX != uint16_t(reinterpret_cast<uintptr_t>(Area))) return false;
    for (uint8_t b : Area)
        if (b != AreaFill) return false;
    return true;
}

uint8_t CheckSearchArea()
{
    for (uint8_t& b : Area) b = AreaFill;
    Call(0x21, 0x1A00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(Area)));
    PString path;
    PStrAssign(path, "DATA.BIN");
    SearchRec found = {};
    if (FindFirst(path, 0, found) != 0) return 1;
    if (found.Size != 100 || found.Name[0] != 'D' || found.Name[7] != 'N' || found.Name[8] != 0) return 2;
    if (!AreaIsOurs()) return 3;
    PStrAssign(path, "NONE.XYZ");
    if (FindFirst(path, 0, found) == 0) return 4;
    if (!AreaIsOurs()) return 5;
    return 0;
}

// An environment block starts on a paragraph.
alignas(16) const char OwnEnvironment[] = "lower=1\0UPPER=2\0MiXed=3\0UPPERX=4\0";

void SetEnvironment(uint16_t segment) { asm volatile("movw %0, 0x2C" : : "r"(segment) : "memory"); }

struct Lookup {
    const char* Name;
    const char* Value;
};

uint8_t CheckEnvironment()
{
    static const Lookup Own[] = {
        {"upper", "2"}, {"UPPER", "2"}, {"UpPeR", "2"}, {"upperx", "4"}, {"UPPE", ""},
        {"lower", ""},  {"LOWER", ""},  {"mixed", ""},  {"MiXed", ""},
    };
    uint16_t given = PeekWord(OwnSegment(), 0x2C);
    SetEnvironment(uint16_t(OwnSegment() + (reinterpret_cast<uintptr_t>(OwnEnvironment) >> 4)));
    uint8_t step = 1;
    PString value;
    for (const Lookup& l : Own) {
        GetEnv(l.Name, value);
        if (!PStrEquals(value, l.Value)) break;
        ++step;
    }
    SetEnvironment(given);
    if (step <= sizeof Own / sizeof Own[0]) return step;
    GetEnv("ngtest", value);
    if (!PStrEquals(value, "abc")) return step;
    return 0;
}

uint8_t CheckLargestBlock()
{
    uint16_t largest = MaxMemBlock();
    if (largest < 4096 || (largest & 1) != 0) return 1;
    void* block = GetMem(largest);
    if (MaxMemBlock() != 0) return 2;
    FreeMem(block, largest);
    if (MaxMemBlock() != largest) return 3;
    block = GetMem(uint16_t(largest - 1));
    if (MaxMemBlock() != 0) return 4;
    FreeMem(block, uint16_t(largest - 1));
    if (MaxMemBlock() != largest) return 5;
    GetMem(uint16_t(largest + 1));
    return 6;
}

uint8_t CheckCatchUp()
{
    const uint16_t Pool = 25600;
    SetFileMode(66);
    PString name;
    PStrAssign(name, "SMALL.DAT");
    FileRec f = {};
    FileAssign(f, name);
    FileReset(f, 1);
    if (IoResult() != 0) return 1;
    const char big[] = "BIG.DAT";
    for (uint8_t i = 0; i < sizeof big; ++i) f.Name[i] = big[i];
    uint16_t taken = uint16_t(MaxMemBlock() - Pool);
    void* block = GetMem(taken);
    if (MaxMemBlock() != Pool) return 2;
    CatchUpFileSize(f);
    FreeMem(block, taken);
    if (FileSize(f) != 30100 || IoResult() != 0) return 3;
    FileClose(f);
    return IoResult() == 0 ? 0 : 4;
}

}  // namespace

extern "C" void ProgramMain()
{
    uint8_t mode = uint8_t(PeekWord(OwnSegment(), 0x82) & 0xFF);
    if (mode == 'D') Terminate(CheckSearchArea());
    if (mode == 'E') Terminate(CheckEnvironment());
    if (mode == 'M') Terminate(CheckLargestBlock());
    if (mode == 'G') Terminate(CheckCatchUp());
    Terminate(255);
}
