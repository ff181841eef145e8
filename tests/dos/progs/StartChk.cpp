// STARTCHK: checks the start-up code that the door shares. Ends with 0 when
// a large .bss array came up zero and a global's constructor ran, and the
// memory past .bss, which nothing clears, still holds the pattern FILL left
// there (else the check proved nothing: run FILL first). 1: .bss not zero;
// 2: the constructor did not run; 3: no pattern past .bss.
#include "platform/dos/Dos.h"

extern "C" uint8_t __bss_end[];

namespace {

volatile uint16_t Seed = 0x5A5A;

struct Marker {
    uint16_t Value;
    Marker() : Value(Seed) {}
};

Marker Constructed;
// Volatile: never written, so the compiler would take it as zero without looking.
volatile uint8_t Zeroed[32768];

}  // namespace

extern "C" void ProgramMain()
{
    for (uint16_t i = 0; i < sizeof Zeroed; ++i)
        if (Zeroed[i] != 0) Terminate(1);
    if (Constructed.Value != 0x5A5A) Terminate(2);
    for (uint16_t i = 0; i < 256; ++i)
        if (__bss_end[i] != 0xA5) Terminate(3);
    Terminate(0);
}
