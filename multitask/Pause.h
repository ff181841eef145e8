// Pauses of a few clock ticks by one of three clocks, and the DOS date moved
// on when the BIOS clock reports midnight.
#pragma once
#include <stdint.h>

// 0 BIOS time of day, 1 DOS time, 2 BIOS tick count in memory; any other
// value: no pause at all.
extern uint8_t DelayMethod;
extern int16_t DaysInMonth[12];

void PauseTicks(int16_t n);
void PauseBiosClock(int16_t n);
void PauseDosTime(int16_t n);
void PauseTickCounter(int16_t n);
void AdvanceDosDate();
