// LOCKLOG: resident; writes every region lock and unlock that reaches
// INT 21h, with DOS's answer and the BIOS tick, to the debug port E9h
// (LockLog.S), so that a test on a real DOS counts the tries it sees.
#include "Dos.h"

extern "C" {
void LockLogInt21();
extern uint16_t LockLogOld21[2];
extern const char _end[];
}

extern "C" int main()
{
    dos::GetVector(0x21, LockLogOld21);
    dos::SetVector(0x21, LockLogInt21);
    dos::StayResident(_end);
}
