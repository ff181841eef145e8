// PAINTCHK: the scripted paint on the DOS console, for the dump that the
// test compares with the fake console's paint of the same script.
#include "platform/dos/Dos.h"
#include "tests/dos/progs/PaintScript.h"

extern "C" void ProgramMain()
{
    ConsoleStart();
    PaintScript(ConsoleStop);
    Terminate(0);
}
