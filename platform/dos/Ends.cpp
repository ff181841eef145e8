// The door's ends: the exit handlers, the error exit's line, the process's end.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"

// The exit handlers run with the door's break and critical-error handlers
// still in place (a refused unlock among them can take some 23 s): a break
// then ends nothing, and the code is the one this end was given.
// Terminate hands the vectors back last.
void DosExit(uint8_t code)
{
    ConsoleStop();
    RunExitHandlers();
    Terminate(code);
}

void RunError(uint16_t code, const char* where)
{
    ConsoleStop();
    RunExitHandlers();
    WriteRunError(code, where);
    Terminate(uint8_t(code & 0xFF));
}

