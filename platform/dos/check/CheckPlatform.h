// NGCHECK's platform: the seam of the door's core as a check needs it. The
// door's start runs on it as it runs on DOS, with these differences:
// - the console paints nothing: the door's lines are kept, line by line;
// - nothing is written: a write or a create is held in memory, where later
//   reads and sizes of the same file see it, and is noted;
// - the pauses do not wait: the clocks are virtual, read steps them by a
//   millisecond and a release of the time slice to the next tick, so every
//   try the door makes is made and its time counted;
// - DosExit and RunError run the exit handlers and end the run, not the
//   program: control goes back to Run;
// - every search, open, transfer and lock is noted with what it met.
// The files are DOS's: every search, open, read and lock the door makes is
// made, through the same DOS calls.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

namespace check {

// How region locks are answered: by DOS, or, for the case another node
// decides, refused (33) or granted by the check without a DOS call.
enum class LockMode : uint8_t { Dos, Refused, Granted };

enum class EndKind : uint8_t { Returned, Exit, RunError };

enum class EventKind : uint8_t { Search, Open, Read, Write, Lock, Unlock, Create };

// One call, or a run of equal calls (a retried lock or read).
struct Event {
    EventKind Kind;
    uint8_t Name;    // the file: an index into its run's Names
    uint16_t Code;   // the result
    uint32_t From;   // Read, Write, Lock, Unlock: the first byte
    uint32_t To;     // and the byte after the last, kept to 32 bits as DOS's offsets are
    uint32_t Size;   // Search, Open: the file's size in bytes
    uint16_t Tries;  // the equal calls this one stands for
    bool Held;       // Read: bytes came from held writes; Write: all zeros
    bool Again;      // Open: the same file was open through another handle too
    uint32_t At;     // virtual microseconds into the run at the first call
};

const uint8_t MaxEvents = 40;
const uint8_t MaxNames = 8;  // the last stands for any further file
const uint8_t NameRoom = 80;

// The calls of one run in their order, and the DOS names of their files.
struct Calls {
    Event Events[MaxEvents];
    uint8_t Count;
    uint8_t Dropped;  // the calls that came after the events' room was used up
    uint8_t NameCount;
    char Names[MaxNames][NameRoom];
};

const uint8_t MaxLines = 4;

struct RunRecord {
    EndKind End;
    uint8_t Code;         // DosExit's code, or RunError's low byte
    bool TransferFailed;  // the last operation refused was a read or write
    uint32_t Micros;      // virtual time from the start to the end
    uint8_t LineCount;
    PString Lines[MaxLines];  // the door's last console lines, empty ones left out
    Calls Seen;
};

// Runs `body` (the door's start) with fresh virtual clocks, no file held
// and locks answered as `mode` says, until it returns or the door ends;
// the files it leaves open are closed. The run's calls go to record.Seen.
void Run(LockMode mode, void (*body)(), RunRecord& record);

bool SameName(const char* a, const char* b);

// For the platform's own parts: the virtual clock, the files' reset, the
// end of a file operation noted.
uint32_t Now();
void StartFiles(LockMode mode, Calls& seen);
void CloseLeftFiles();
bool LastRefusalWasTransfer();
// True when, in a run with locks granted by the check, DOS refused a read
// of the granted region for a lock violation: the other node's lock is
// still there, and what the door would read once it is gone is unknown.
bool GrantedRegionStillLocked();

}  // namespace check
