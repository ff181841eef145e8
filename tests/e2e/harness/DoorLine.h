// The door on a line other than the test's pseudo-terminal: a TCP socket
// through loopback, a Unix socket pair, or a pair of pipes. The test holds
// the caller's end: it reads the door's bytes as they come, types keys,
// and hangs up.
#pragma once

#include <sys/types.h>

#include <string>

#include <gtest/gtest.h>

#include "harness/Terminal.h"

namespace e2e {

enum class LineKind { Tcp, Unix, Pipe };

// The BBS's side of a TCP line: a listener on 127.0.0.1 and the accepted
// connection, for a client the test starts itself (a telnet program).
class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    int Port() const { return PortNumber; }
    // The next connection, within the timeout; -1 when none came.
    int Accept(int timeoutMs);

private:
    int Fd = -1;
    int PortNumber = 0;
};

class DoorLine {
public:
    DoorLine() = default;
    ~DoorLine();  // a door still running is killed and reaped
    DoorLine(const DoorLine&) = delete;
    DoorLine& operator=(const DoorLine&) = delete;

    // Starts `command` (Argv, Env, Unset and Cwd as for Terminal; LC_ALL is
    // C.UTF-8 unless Env sets it) with standard input and output on a new
    // line of `kind`; standard error goes to /dev/null. With `keepBbsEnd`
    // the test keeps a copy of the door's end of a socket, to read after
    // the door what it left queued.
    ::testing::AssertionResult Start(LineKind kind, const Command& command, bool keepBbsEnd = false);
    // Starts `command` on the accepted socket `fd` (taken over).
    ::testing::AssertionResult StartOn(int fd, const Command& command);

    void Send(const std::string& bytes);
    // Reads what the door sends until `bytes` is among it.
    ::testing::AssertionResult WaitForBytes(const std::string& bytes, int timeoutMs = DefaultTimeoutMs);
    const std::string& Received() const { return Got; }

    // The caller hangs up: closes the caller's end (with `reset`, a TCP
    // line is reset instead of closed). The door's end stays for the door.
    void HangUp(bool reset = false);
    // Waits for the door's end, reading what it still sends.
    ::testing::AssertionResult WaitForExit(int timeoutMs = DefaultTimeoutMs);
    int ExitCode() const;
    // After the door: the bytes it left queued on its end of the line
    // (needs keepBbsEnd).
    std::string LeftQueued();

private:
    void Pump(int waitMs);
    ::testing::AssertionResult Launch(int in, int out, const Command& command);

    pid_t Pid = -1;
    int PidFd = -1;
    bool HasExited = false;
    int Status = 0;
    int ToDoor = -1;    // the caller's end for writing
    int FromDoor = -1;  // the caller's end for reading (the same socket, or a pipe)
    int BbsEnd = -1;    // a copy of the door's end
    bool SocketLine = false;
    std::string Got;
};

// True when no process holds a lock on any byte of `path` (a write lock
// over the whole file can be had).
bool NoLockOn(const std::string& path);

}  // namespace e2e
