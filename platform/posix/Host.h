// What the POSIX host's own files share with each other.
#pragma once
#include <stdint.h>

// Writes out what the console has buffered. A failed write takes the error
// exit (only once: while the program is ending, the output is dropped).
void FlushOutput();
// Ends the program with 255 through the exit handlers when an ending signal
// (SIGHUP, SIGTERM and the others whose default would end the process) has
// come, and not while the program is already ending.
void EndIfSignalled();
// Sleeps `micros` microseconds, never spinning: flushes the console first,
// and ends the program when an ending signal comes meanwhile.
void SleepMicros(uint32_t micros);
// Sets the midnight baseline of the BIOS clock to now.
void StartClocks();
// The DOS code for a host path that does not exist: 2 (file not found) when
// its directory exists, 3 (path not found) when that is missing too.
uint16_t MissingFileCode(const char* hostPath);
