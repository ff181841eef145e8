// The door's run from start to end.
#pragma once
#include <stdint.h>
#include "bbsdata/Records.h"

extern uint8_t UserBuffer[UserBufferSize];
extern uint8_t NodeZeroBuffer[NodeRecordSize];

// The whole run: start-up, the main sequence, the end. Does not return.
[[noreturn]] void DoorMain();
void RunCountdown();
