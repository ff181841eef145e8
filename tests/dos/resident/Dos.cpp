#include "Dos.h"

extern "C" const char CommandTail[];  // PSP offset 80h: length, text, CR

// The compiler may call these for copies and clears.
extern "C" void* memcpy(void* d, const void* s, size_t n)
{
    char* dc = static_cast<char*>(d);
    const char* sc = static_cast<const char*>(s);
    while (n--) *dc++ = *sc++;
    return d;
}
extern "C" void* memset(void* d, int c, size_t n)
{
    char* dc = static_cast<char*>(d);
    while (n--) *dc++ = char(c);
    return d;
}

namespace dos {

void Int21(Regs& r)
{
    uint8_t carry;
    // The carry flag is stored straight after the interrupt, before other code can change it. The
    // memory clobber makes the compiler write out buffers that DOS reaches only through an offset
    // in a register.
    asm volatile("int $0x21\n\tsetc %b[c]"
                 : "+a"(r.AX), "+b"(r.BX), "+c"(r.CX), "+d"(r.DX), "+S"(r.SI), "+D"(r.DI), [c] "=m"(carry)
                 :
                 : "memory", "cc");
    r.Carry = carry != 0;
}

void Int1A(Regs& r)
{
    uint8_t carry;
    asm volatile("int $0x1A\n\tsetc %b[c]"
                 : "+a"(r.AX), "+b"(r.BX), "+c"(r.CX), "+d"(r.DX), "+S"(r.SI), "+D"(r.DI), [c] "=m"(carry)
                 :
                 : "memory", "cc");
    r.Carry = carry != 0;
}

const char* CommandLine()
{
    // Each call refills this one buffer, so earlier results change with it.
    static char line[128];
    uint8_t n = uint8_t(CommandTail[0]);
    if (n > 126) n = 126;
    uint8_t i = 0;
    for (; i < n && CommandTail[1 + i] != '\r'; ++i) line[i] = CommandTail[1 + i];
    line[i] = 0;
    return line;
}

uint16_t Create(const char* name)
{
    Regs r = {0x3C00, 0, 0, uint16_t(uintptr_t(name)), 0, 0, false};
    Int21(r);
    // With carry set, AX holds an error code, which must not pass for a handle.
    return r.Carry ? 0xFFFF : r.AX;
}

uint16_t Open(const char* name, uint8_t mode)
{
    Regs r = {uint16_t(0x3D00 | mode), 0, 0, uint16_t(uintptr_t(name)), 0, 0, false};
    Int21(r);
    return r.Carry ? 0xFFFF : r.AX;
}

void Write(uint16_t handle, const void* data, uint16_t count)
{
    Regs r = {0x4000, handle, count, uint16_t(uintptr_t(data)), 0, 0, false};
    Int21(r);
}

void Close(uint16_t handle)
{
    Regs r = {0x3E00, handle, 0, 0, 0, 0, false};
    Int21(r);
}

uint16_t FarWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tmovw %%es:(%2), %0\n\tpopw %%es"
                 : "=r"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

// Calls DOS directly because Regs has no place for ES.
void GetVector(uint8_t number, uint16_t vector[2])
{
    uint16_t off, seg;
    // ES comes back as the vector's segment; the compiler needs ES = DS.
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "=b"(off), "=r"(seg)
                 : "a"(uint16_t(0x3500 | number))
                 : "memory", "cc");
    vector[0] = off;
    vector[1] = seg;
}

void SetVector(uint8_t number, void (*handler)())
{
    // DOS takes the segment from DS, so the handler must lie in this program's own segment.
    Regs r = {uint16_t(0x2500 | number), 0, 0, uint16_t(uintptr_t(handler)), 0, 0, false};
    Int21(r);
}

void Exit(uint8_t code)
{
    Regs r = {uint16_t(0x4C00 | code), 0, 0, 0, 0, 0, false};
    Int21(r);
    for (;;) {
    }
}

void StayResident(const void* end)
{
    // Rounds up to whole 16-byte paragraphs: an end of 1234h gives 124h.
    uint16_t paragraphs = uint16_t((uintptr_t(end) + 15) >> 4);
    Regs r = {0x3100, 0, 0, paragraphs, 0, 0, false};
    Int21(r);
    Exit(3);
}

void Text::Add(const char* s)
{
    while (*s) AddChar(*s++);
}

void Text::AddChar(char c)
{
    // A full buffer drops further characters silently.
    if (Length < sizeof Buffer) Buffer[Length++] = c;
}

void Text::AddNumber(uint32_t n) { AddNumber(n, 1); }

void Text::AddNumber(uint32_t n, uint8_t digits)
{
    // Digits arrive lowest first and are added in reverse: 7 with two digits is stored as 7, 0 and
    // comes out as 07. Ten places hold the largest 32-bit number, so digits must not exceed 10.
    char d[10];
    uint8_t k = 0;
    do {
        d[k++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0 && k < sizeof d);
    while (k < digits) d[k++] = '0';
    while (k) AddChar(d[--k]);
}

void Text::Line() { Add("\r\n"); }

bool Text::SaveAs(const char* name) const
{
    uint16_t h = Create(name);
    if (h == 0xFFFF) return false;
    Write(h, Buffer, Length);
    Close(h);
    return true;
}

void Text::Show() const { Write(1, Buffer, Length); }

bool NextWord(const char*& p, char* word, uint16_t room)
{
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return false;
    uint16_t n = 0;
    while (*p && *p != ' ' && *p != '\t') {
        // An overlong word is cut to room - 1 characters, but its rest is still skipped.
        if (n + 1 < room) word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    return true;
}

bool ParseNumber(const char*& p, uint32_t& n)
{
    if (*p < '0' || *p > '9') return false;
    n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + uint32_t(*p++ - '0');
    return true;
}

bool StartsWith(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix) {
        char c = *s;
        // Only s is folded, so prefix must be given in lower case.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

}  // namespace dos
