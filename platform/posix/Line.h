// The caller's line: standard input and output, whatever they are.
//
// Kinds: a terminal, a TCP socket, another socket (Unix), a pipe, anything
// else (a file, /dev/null). Telnet is spoken on a TCP socket (standard
// input's address family is AF_INET or AF_INET6), or as NODEGLASS_TELNET
// says: auto (the default; also any other value), on (on any line), off.
//
// A line is gone when the caller can no longer be reached: the terminal hung
// up (end of input or EIO on it), the socket was closed or reset by the
// other side (end of input, ECONNRESET, EPIPE) or its peer stopped answering
// (ETIMEDOUT, EHOSTUNREACH: see TcpKeepIdleSeconds), the pipe the door writes to
// has no reader (EPIPE). The end of input on a pipe or a file is not a lost
// line: the key wait ends and the run goes on, as it would on DOS with
// input redirected. A failed write that is not a lost line (ENOSPC on a
// file as standard output, EIO on a disk) stays the error exit with 101.
#pragma once
#include <poll.h>
#include <stddef.h>
#include <stdint.h>

// Finds out what the line is and starts telnet on it when it speaks it.
void LineStart();
// Telnet is spoken on the line: a 255 in the output goes out as IAC IAC.
bool LineTelnet();

enum class LineRead {
    Key,     // a key was read
    NoKey,   // only bytes that are no key (telnet), or an interrupted read
    Ended,   // end of input
    Failed,  // a read error, in errno
};
// Reads one key from standard input, which has input waiting: its first
// byte, then the rest of an escape sequence, a telnet CR's NUL or LF, and
// the telnet commands around them. What follows the first byte is taken
// only while it comes within KeySequenceWaitMs of it, and a sequence is
// KeySequenceMax bytes at most: past either, the key is what was read, so
// that a caller (or line noise) sending a byte now and then cannot hold the
// wait open. On a socket a byte that is not part of the key is only looked
// at and stays queued; on a terminal no byte is read past the bound.
LineRead LineReadKey(uint8_t& key);
// How long after its ESC the rest of a key's escape sequence may come: a
// terminal sends the whole key at once, so a lone ESC is known for one
// after this time.
const int KeySequenceWaitMs = 100;
// The longest escape sequence read as one key, its ESC included; the
// longest a terminal sends (a modified function key, ESC [ 1 5 ; 2 ~) is
// well inside it.
const size_t KeySequenceMax = 16;

// On a TCP line: keepalive probes after TcpKeepIdleSeconds without a
// packet from the peer, then every TcpKeepIntervalSeconds; the peer is
// taken for gone when none has come for TcpUserTimeoutMs (or TcpKeepCount
// probes went unanswered), and so is one that leaves sent data
// unacknowledged that long. The run then ends as a hang-up, about 30 s
// after the peer was last heard from.
const int TcpKeepIdleSeconds = 15;
const int TcpKeepIntervalSeconds = 5;
const int TcpKeepCount = 3;
const unsigned TcpUserTimeoutMs = 30000;

// Whether the end of input, a read error or a write error means the line is gone.
bool LineGoneAtEnd();
bool LineGoneOnReadError(int err);
bool LineGoneOnWriteError(int err);

// The descriptors to watch while the door waits, so that a line that goes
// meanwhile ends the wait: writes up to LineWatchMax entries to `fds`
// (events that show only a hang-up or an error) and returns the count.
const size_t LineWatchMax = 2;
size_t LineWatch(pollfd* fds);
// True when the watched entries, after a poll, say the line is gone.
bool LineWatchSaysGone(const pollfd* fds, size_t count);

// What the console provides to the line: bytes that go out as they are
// (telnet answers), flushed at once.
void SendLineBytes(const uint8_t* bytes, size_t count);
