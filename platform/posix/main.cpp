// The process entry of the POSIX host: the whole run is the door's.
#include "door/Program.h"

int main() { DoorMain(); }
