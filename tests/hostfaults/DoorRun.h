// Runs the test build of the door (its host calls traced, one of them
// failed on request) on a pseudo-terminal of its own, and gathers what the
// run left: exit code, output, standard error, the call trace, the
// terminal's modes before and after.
#pragma once
#include <sys/types.h>
#include <termios.h>
#include <functional>
#include <string>
#include <vector>

namespace hostfaults {

struct TraceLine {
    long Number = 0;
    std::string Kind;    // read, write, poll, open, close, lseek, fstat, fcntl, fcntl-lock, tcgetattr, tcsetattr
    std::string Object;  // stdin, stdout, stderr, a file's base name, fdN, sleep
    int Fd = -1;
    long Result = 0;
    int Errno = 0;
    std::string Lock;    // "SETLK:W:0:12" for a lock call
};

struct RunOptions {
    std::string Dir;              // the BBS directory, the door's current directory
    std::string Fault;            // "N ERRNO once|persist", or empty
    std::string Stop;             // "KIND OBJECT NTH[;...]", or empty
    // What the test does while the door (process `door`) waits at stop
    // `index` (from 0).
    std::function<void(int index, pid_t door)> AtStop;
    // Typed when the door first waits for a key (so that the terminal,
    // already in key mode, does not echo them): a key, and Enter for a
    // terminal whose modes the door could not read (and so left in line mode).
    std::string Keys = "x\r";
};

struct DoorRun {
    bool Hung = false;    // nothing came for 30 s: killed
    int Code = -1;        // the exit code, or -1 when ended by a signal
    int Signal = 0;
    bool Stuck = false;   // the door waited on a stuck line and was sent SIGTERM
    std::string Out;      // everything the terminal got
    std::string Err;
    std::vector<TraceLine> Trace;
    termios Before{}, After{};
};

DoorRun RunFaultingDoor(const RunOptions& options);

// The terminal's modes that the door changes, compared.
bool SameModes(const termios& a, const termios& b);

}  // namespace hostfaults
