// DOS services: date and time, the drive's figures, the directory search,
// the environment, the memory blocks and the ends of the program.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"

extern "C" {
// Between .bss and the stack (Com.ld).
extern uint8_t __heap_start[];
extern uint8_t __heap_end[];
}

namespace {

const uint16_t OutOfMemoryCode = 203;
const uint8_t EnvNameRoom = 31;
const uint16_t EnvironmentAt = 0x2C;  // in the PSP

uint8_t* HeapTop = nullptr;

// The search's own disk transfer area: attribute at 15h, size at 1Ah, name at 1Eh.
uint8_t SearchArea[43];

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    uint16_t word = PeekWord(segment, offset);
    return uint8_t(word & 0xFF);
}

char Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); }

// Free or total bytes of a drive (0: the current one): sectors a cluster
// (AX, FFFFh for a bad drive), free clusters (BX), bytes a sector (CX),
// clusters (DX).
int64_t DiskFigure(uint8_t drive, bool total)
{
    Registers r = Call(0x21, 0x3600, 0, 0, drive);
    if (r.AX == 0xFFFF) return -1;
    uint32_t cluster = uint32_t(r.AX) * r.CX;
    return int64_t(uint64_t(cluster) * (total ? r.DX : r.BX));
}

}  // namespace

void GetDate(DosDate& date)
{
    Registers r = Call(0x21, 0x2A00);
    date.Year = r.CX;
    date.Month = RegHi(r.DX);
    date.Day = RegLo(r.DX);
    date.DayOfWeek = RegLo(r.AX);
}

void SetDate(uint16_t year, uint8_t month, uint8_t day) { Call(0x21, 0x2B00, 0, year, RegMake(month, day)); }

void GetTime(DosTime& time)
{
    BeforeClockReading();
    Registers r = Call(0x21, 0x2C00);
    time.Hour = RegHi(r.CX);
    time.Minute = RegLo(r.CX);
    time.Second = RegHi(r.DX);
    time.Hundredths = RegLo(r.DX);
}

int64_t DiskFree(uint8_t drive) { return DiskFigure(drive, false); }

int64_t DiskSize(uint8_t drive) { return DiskFigure(drive, true); }

// Function 4Eh with the search's own transfer area; the name is taken up to
// its first zero, as DOS would. The transfer area in use before (2Fh) is set
// again after the search, so that the search leaves it as it found it.
uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found)
{
    char name[256];
    PStrToName(path, name);
    Registers before = Call(0x21, 0x2F00);
    Call(0x21, 0x1A00, 0, 0, uint16_t(reinterpret_cast<uintptr_t>(SearchArea)));
    Registers r = Call(0x21, 0x4E00, 0, attr, uint16_t(reinterpret_cast<uintptr_t>(name)));
    Registers back = {0x1A00, 0, 0, before.BX, 0, 0, before.ES, OwnSegment(), 0};
    Intr(0x21, back);  // DS:DX, DS as given
    if (Carry(r)) return r.AX;
    found.Attr = SearchArea[0x15];
    found.Size = int32_t(GetU32(SearchArea, 0x1A));
    uint8_t i = 0;
    for (; i < sizeof found.Name - 1 && SearchArea[0x1E + i] != 0; ++i) found.Name[i] = char(SearchArea[0x1E + i]);
    found.Name[i] = 0;
    return IoOk;
}

// The environment block (its segment in the PSP): NAME=value entries, each
// ending in a zero, the last followed by another zero. The name asked for is
// upper-cased; the names in the block are taken as DOS keeps them (SET
// stores them upper-cased), so a name stored in lower case is another name.
void GetEnv(const char* name, PString& value)
{
    char key[EnvNameRoom + 1];
    uint8_t n = 0;
    for (; name[n] != 0 && n < EnvNameRoom; ++n) key[n] = Upper(uint8_t(name[n]));
    key[n] = 0;
    PStrClear(value);
    uint16_t env = PeekWord(OwnSegment(), EnvironmentAt);
    if (env == 0) return;
    uint16_t at = 0;
    while (PeekByte(env, at) != 0) {
        uint16_t entry = at;
        uint8_t i = 0;
        while (i < n && char(PeekByte(env, uint16_t(entry + i))) == key[i]) ++i;
        bool match = i == n && PeekByte(env, uint16_t(entry + n)) == '=';
        if (match) {
            uint16_t v = uint16_t(entry + n + 1);
            for (uint8_t c; (c = PeekByte(env, v)) != 0 && value.Len < 255; ++v) PStrAppendChar(value, c);
            return;
        }
        while (PeekByte(env, at) != 0) ++at;
        ++at;
        if (at < entry) return;  // a block without its end
    }
}

// The exit handlers run with the door's break and critical-error handlers
// still in place (a refused unlock among them can take some 23 s): a break
// then ends nothing, and the code is the one this end was given.
// Terminate hands the vectors back last.
void DosExit(uint8_t code)
{
    ConsoleStop();
    RunExitHandlers();
    Terminate(code);
}

void RunError(uint16_t code, const char* where)
{
    ConsoleStop();
    RunExitHandlers();
    char digits[4] = {char('0' + code / 100 % 10), char('0' + code / 10 % 10), char('0' + code % 10), 0};
    WriteCStr("Runtime error ");
    WriteCStr(digits);
    WriteCStr(" at ");
    WriteCStr(where);
    WriteLine(".");
    Terminate(uint8_t(code & 0xFF));
}

void Terminate(uint8_t code)
{
    GiveVectorsBack();
    Call(0x21, RegMake(0x4C, code));
    for (;;) {
    }
}

// Blocks come from the memory between .bss and the stack, one after the
// other; giving back the newest block makes its room free again.
void* GetMem(uint16_t size)
{
    if (HeapTop == nullptr) HeapTop = __heap_start;
    uint32_t room = uint32_t(__heap_end - HeapTop);
    uint32_t want = (uint32_t(size) + 1) & ~1u;
    if (want > room) RunError(OutOfMemoryCode, "GetMem");
    void* block = HeapTop;
    HeapTop += want;
    return block;
}

// The room left, rounded down to even: GetMem takes blocks in whole words.
uint16_t MaxMemBlock()
{
    if (HeapTop == nullptr) HeapTop = __heap_start;
    uint32_t room = uint32_t(__heap_end - HeapTop) & ~1u;
    return room < 0xFFFFu ? uint16_t(room) : uint16_t(0xFFFE);
}

void FreeMem(void* block, uint16_t size)
{
    uint8_t* b = static_cast<uint8_t*>(block);
    if (b + ((uint32_t(size) + 1) & ~1u) == HeapTop) HeapTop = b;
}
