// The sysop's log: one line for every run, written at its very end.
//
// Where it goes is settled at start-up (OpenSysopLog), so that the
// destination is open before anything can go wrong:
//   - NODEGLASS_LOG=<path>: the file, opened for appending (created 0644);
//     the line is written there with a timestamp and the process id;
//   - else, or when that file cannot be opened or written: the system log,
//     through its socket /dev/log (ident "nodeglass", facility LOG_USER:
//     info for a normal end, notice for a run broken off, error for a
//     failure);
//   - else, when there is no system log either: standard error, as the file
//     line, but only when standard error is not the caller's line (not the
//     same file as standard input or output);
//   - else the line is dropped. Nothing of it ever reaches the caller.
// A line that had to fall back says why ("NODEGLASS_LOG ... not opened",
// "system log ... not written").
//
// No destination can hold the node: each is reached without blocking, and
// all of them together get LogBoundMs for a line. The system log's socket
// is connected without waiting (a stream listener whose backlog is full is
// given up at once) and sent to without blocking; one that takes nothing
// within the bound (a reader that has stopped, a full queue) is given up,
// and the line goes on to standard error. Standard error is written as the
// BBS left it, its flags unchanged: a write that blocks (a full pipe, a
// stopped terminal) is cut short by a timer at the bound.
//
// A line is whole or not at all: it is made no longer than the destination
// takes whole in one call (PIPE_BUF bytes to a pipe, a FIFO or a terminal,
// half the buffer of a stream socket), cut with its mark when it must be.
// On a regular file, where a full disk may keep a piece of a line, the
// next line starts on a line of its own: the log file is locked while a
// line is written to it, and a newline goes first when it ends in a piece.
//
// The line is at most 4096 bytes. One that does not fit is cut between two
// of its parts and says so ("[line cut: N bytes left out]"); what happened
// and the exit code, at its start, and its tail are kept whatever the
// length: the directory (its end, when it is long), and why the log file or
// the system log missed the line.
//
// A line reads, for example (one line):
//   BBS files not opened, exit 0; "Could not open CONFIG.SL2"; node 1 of 2;
//   CONFIG.SL2 found in the current directory; DataPath "DATA2\"; CP437
//   sent, telnet not spoken; tries: 1. search "CONFIG.SL2", host path
//   "/srv/sl/node1/CONFIG.SL2": found, 6858 bytes; 2. open "CONFIG.SL2",
//   host path "/srv/sl/node1/CONFIG.SL2": opened; 3. open "DATA2\NODES.SL2",
//   host path "/srv/sl/node1/DATA2/NODES.SL2": No such file or directory,
//   "/srv/sl/node1/DATA2" does not exist (DOS code 3); 4. open "NODES.SL2",
//   ...; directory "/srv/sl/node1"
// What happened and the exit code (for a refused CONFIG.SL2 the check that
// failed, with the value found and the one wanted), the door's last message,
// the node, where CONFIG.SL2 was found and whether through ZARED, the
// DataPath, the character set sent and whether telnet was spoken, every
// open and search the run tried in order (DOS path, host path or why there
// is none, the host's reason, the DOS code), the last other file operation
// that failed, and the directory the door ran in. A run that ends normally
// (or is broken off) lists only the tries that failed.
//
// Every text that comes from a BBS file, a path, ZARED or the working
// directory is quoted. Inside the quotes a control byte (below 32, and 127),
// the quote, a byte that is not part of valid UTF-8 and a C1 control are
// written \xHH, and a backslash that a letter x follows is written \x5C: the
// only quote in a text is its closing one, no text can end the line or start
// a new one, and every "\x" in the line is an escape. Other backslashes stand
// for themselves, so DOS paths read as they are written.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <signal.h>
#include <time.h>

const int LogBoundMs = 100;

// Opens the log's destination (above). Called once at start-up, after the
// standard handles are in place.
void OpenSysopLog();

// Where the line will go, for a line that must be written from a signal
// handler: the descriptor (-1 for none) stays open for the whole run. On
// the system log's socket a line is one datagram (on a stream socket: ended
// by a NUL) "<PRI>Mmm dd hh:mm:ss nodeglass[PID]: text", PRI being 8
// (LOG_USER) plus the level; the daemon takes its own time when the stamp
// is left out. On a file or standard error it is
// "YYYY-MM-DDThh:mm:ss+zzzz nodeglass[PID]: text\n", one write.
enum class SysopLogSink : uint8_t { None, File, Syslog, SyslogStream, StandardError };
SysopLogSink SysopLogKind();
int SysopLogDescriptor();
// Standard error as the last destination; -1 when it is the caller's line
// or closed.
int StandardErrorDescriptor();
// The end of the line as it stands at start: the directory and why the log
// file or the system log was missed, each beginning "; ". Its length.
size_t SysopLogTail(char* out, size_t room);

// The bound of a line begun now (CLOCK_MONOTONIC). Async-signal-safe.
timespec LogDeadline();
// Sends `len` bytes to a socket, or writes them to any other descriptor,
// without blocking past `deadline`: a socket is sent to without waiting and
// waited for with poll, any other write is cut short by the log's timer
// (its SIGALRM, which the door's handler lets pass: IsLogTimerSignal).
// 0, or the errno (ETIMEDOUT: it took nothing more in time). Async-signal-safe.
int PutBounded(int fd, const char* bytes, size_t len, const timespec& deadline);
// PutBounded of one line; on a regular file the line starts on a line of
// its own, under a lock of the whole file when `locked` (the log file, which
// other nodes append to). Async-signal-safe.
int PutLine(int fd, const char* bytes, size_t len, const timespec& deadline, bool locked);
// The most bytes of a line the destination takes whole in one call.
// Async-signal-safe.
size_t LogTakesWhole(int fd);
// Where a text of `len` bytes may be cut at most `most` bytes in: between
// two of its parts ("; ") where there is one, never inside a quoted text.
// Async-signal-safe.
size_t LogCutPoint(const char* chars, size_t len, size_t most);
// The signal is the log's timer, cutting a write short: nothing more to do.
bool IsLogTimerSignal(const siginfo_t* info);

// An open, create or search the run tried, in the order tried: `op`
// ("open", "create", "search"), the DOS path, the host path it was mapped
// to (null when it maps to none), the host's errno (0 when the refusal is
// the door's own or there was none), the DOS code (0: it succeeded), the
// reason when it is the door's own (else the errno's or the code's), and
// the size a search found (-1: none).
void NoteFileAttempt(const char* op, const char* dosPath, const char* hostPath, int err, uint16_t dosCode,
                     const char* reason = nullptr, int64_t size = -1);
// Another file operation that failed (`op` "read", "write", "seek",
// "size", "close"...): the last one is kept. The host path is found again
// from the DOS path.
void NoteFileFault(const char* op, const char* dosPath, int err, uint16_t dosCode, const char* reason = nullptr);
// A transfer read `bytes` bytes at byte `at` of the file `dosPath`: the
// record of CONFIG.SL2 is kept, for the node, the DataPath and the version.
void NoteFileRead(const char* dosPath, int64_t at, const uint8_t* data, size_t bytes);
// The door looked up an environment variable (ZARED is kept).
void NoteEnvironment(const char* name, const char* value);
// The character set the console sends: UTF-8, or CP437 bytes.
void NoteCharacterSet(bool utf8);
// The run reached the key wait (it is a normal run if it then ends with 0).
void NoteKeyWait();
// A character the console writes, for the door's last message line.
void NoteConsoleChar(uint8_t ch);
// The line is gone: `what` ("write", "read", "end of input", "hang-up"),
// with the host's errno or 0.
void NoteLineGone(const char* what, int err);
// The signal that ended the run.
void NoteEndSignal(int sig);
// The break key ended the run.
void NoteBreak();
// The error exit, with the host's errno behind it or 0.
void NoteRunError(uint16_t code, const char* where, int err);
// Writes the run's line; `code` is the exit code.
void WriteSysopLog(uint8_t code);

// Appends `text` (`len` bytes) to `out` (`room` bytes, the zero included)
// quoted and escaped as the log writes it; returns the new length. The text
// is cut, and the quote still closed, when the room runs out.
size_t QuoteForLog(char* out, size_t room, size_t at, const char* text, size_t len);
// What QuoteForLog makes of the whole text: its length, the quotes included.
size_t QuotedSize(const char* text, size_t len);
// QuoteForLog of the text's end, at most `most` bytes quoted: a text that
// is longer is cut at its start, and a mark after it gives what is kept
// (" (its last 900 of 4000 bytes)").
size_t QuoteEndForLog(char* out, size_t room, size_t at, const char* text, size_t len, size_t most);
