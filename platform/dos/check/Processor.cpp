// A 386 cannot set the alignment-check flag (EFLAGS bit 18); a 486 can. A
// processor that can also set the ID flag (bit 21) has CPUID, whose family
// tells a late 486 from a Pentium and later ones.
#include "platform/dos/check/Processor.h"
#include <stdint.h>

namespace {

const uint32_t AlignmentCheckFlag = uint32_t(1) << 18;
const uint32_t IdFlag = uint32_t(1) << 21;

// True when `bit` of EFLAGS can be changed; the flags are put back as they were.
bool FlagMoves(uint32_t bit)
{
    uint32_t original, changed;
    asm volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl %2, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl"
        : "=&r"(original), "=&r"(changed)
        : "r"(bit)
        : "cc", "memory");
    return ((original ^ changed) & bit) != 0;
}

// The family field of CPUID leaf 1 (bits 8-11 of EAX).
uint32_t Family()
{
    uint32_t eax = 1, ebx, ecx = 0, edx;
    asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
    return (eax >> 8) & 15;
}

}  // namespace

const char* ProcessorClass()
{
    if (!FlagMoves(AlignmentCheckFlag)) return "386";
    if (!FlagMoves(IdFlag)) return "486";
    uint32_t family = Family();
    if (family <= 4) return "486";
    if (family == 5) return "Pentium";
    return "Pentium Pro or later";
}
