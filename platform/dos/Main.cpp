// The door's entry, called by the start-up code (Start.S).
#include "door/Program.h"

extern "C" void ProgramMain() { DoorMain(); }
