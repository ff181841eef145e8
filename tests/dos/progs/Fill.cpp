// FILL: writes a non-zero pattern over the free memory of its own segment
// and ends, so that the next program DOS loads there finds the memory as
// a real machine leaves it, not zeroed.
#include "platform/dos/Dos.h"

extern "C" uint8_t __bss_end[];

extern "C" void ProgramMain()
{
    uint16_t sp;
    asm volatile("movw %%sp, %0" : "=r"(sp));
    uint8_t* end = reinterpret_cast<uint8_t*>(uintptr_t(sp) - 256);  // below the stack in use
    for (uint8_t* p = __bss_end; p < end; ++p) *p = 0xA5;
    Terminate(0);
}
