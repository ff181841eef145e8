// The door's run from start to end.
#pragma once
#include <stdint.h>
#include "bbsdata/Records.h"

extern uint8_t UserBuffer[UserBufferSize];
extern uint8_t NodeZeroBuffer[NodeRecordSize];

// The whole run: start-up, the main sequence, the end. Does not return.
[[noreturn]] void DoorMain();
// The start: the modules started, the BBS files opened, the caller's record
// and node record 0 read, every file still open. Returns only when the door
// goes on to its screen; each of its failures ends the program through
// DosExit or RunError. NGCHECK runs exactly this.
void DoorStart();
// Every BBS file closed, as the door does after its screen.
void CloseDoorFiles();
void RunCountdown();
