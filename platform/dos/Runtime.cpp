// The few memory functions the compiler may call on its own for copies and
// fills of records. Built without the compiler's builtins, so that these
// loops do not become calls to themselves. The copy and the fill go by
// string instructions, four bytes a step: the record buffers and the
// configuration are thousands of bytes, cleared at every start.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n)
{
    void* d = dst;
    size_t words = n >> 2, rest = n & 3;
    asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : [rest] "r"(rest)
                 : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (d < s) {
        while (n-- > 0) *d++ = *s++;
    } else {
        while (n-- > 0) d[n] = s[n];
    }
    return dst;
}

void* memset(void* dst, int value, size_t n)
{
    void* d = dst;
    uint32_t fill = uint8_t(value) * 0x01010101u;
    size_t words = n >> 2, rest = n & 3;
    asm volatile("rep stosl\n\tmovl %[rest], %%ecx\n\trep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(fill), [rest] "r"(rest)
                 : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}
}
