// CPUCHK N: the start-up's processor check on the answers of processor N
// (0: 8086/8088, 1: 80186/80188, 2: 80286, 3: 80386). Older than a 386: the
// check's line and exit code 3. A 386: "386 or later" and exit code 0.
// No digit: exit code 1.
#include "platform/dos/Dos.h"

extern "C" {
uint8_t CpuModel;
void ModelCpuCheck();
}

extern "C" void ProgramMain()
{
    uint8_t digit = uint8_t(PeekWord(OwnSegment(), 0x82) & 0xFF);
    if (digit < '0' || digit > '3') Terminate(1);
    CpuModel = uint8_t(digit - '0');
    ModelCpuCheck();
    Registers r = Call(0x21, 0x0900, 0, 0, uint16_t(reinterpret_cast<uintptr_t>("386 or later\r\n$")));
    (void)r;
    Terminate(0);
}
