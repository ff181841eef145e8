// The machine: the software-interrupt call, the platform's own DOS and BIOS
// calls and the program's segment.
#include "platform/dos/Dos.h"

uint16_t OwnSegment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

void IntrRaw(uint8_t number, Registers& regs) { IntrCall(&regs, number); }

void CallRegs(uint8_t number, Registers& regs)
{
    regs.DS = OwnSegment();
    regs.ES = regs.DS;
    IntrRaw(number, regs);
}

Registers Call(uint8_t number, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    Registers regs = {};
    regs.AX = ax;
    regs.BX = bx;
    regs.CX = cx;
    regs.DX = dx;
    CallRegs(number, regs);
    return regs;
}

void EnableInterrupts() { asm volatile("sti"); }

