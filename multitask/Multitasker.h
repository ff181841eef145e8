// Which multitasker hosts the door, and giving time slices back to it.
#pragma once
#include <stdint.h>

// 0 none, 1 DoubleDOS, 2 DESQview, 3 Windows real/standard, 4 Windows
// enhanced, 5 OS/2.
extern uint8_t MultitaskerKind;
// 1 while the virtual-machine release call (INT 2Fh, AX = 1680h) is taken as
// supported; falls to 0 for good at its first refusal.
extern uint8_t VmReleaseAvailable;

void DetectMultitasker();
void GiveUpTimeSlice();

bool DesqviewPresent();
bool WindowsEnhancedPresent();
bool Os2Present();
bool WindowsStandardPresent();
bool DoubleDosPresent();
void SetUpDoubleDos();
