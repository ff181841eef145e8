// The sysop's log: one line for every run, written at its very end.
//
// By default the line goes to the system log (ident "nodeglass", facility
// LOG_USER: info for a normal end, notice for a run broken off, error for a
// failure). NODEGLASS_LOG=<path> names a file instead: the line is appended
// there with a timestamp, the file opened only at the end, so that it never
// takes a standard handle or a BBS file's place. Nothing of it reaches the
// caller's screen.
//
// A line reads, for example:
//   BBS files not opened, exit 0; "Could not open CONFIG.SL2"; open USER.SL2:
//   DOS path C:\SL\USER.SL2, host path /srv/sl/SL/USER.SL2: No such file or
//   directory; directory /srv/sl/node1
// (one line): what happened and the exit code, the door's own message, the
// last file operation that failed (the operation, the file, its DOS path,
// the host path it was mapped to or why it was mapped to none, the host's
// reason), and the directory the door ran in. A normal run leaves
// "normal end, exit 0; directory ...".
#pragma once
#include <stdint.h>

// The file operation that failed last: `op` ("open", "search", "read"...),
// the DOS path, the host's errno (0 when the refusal is the door's own),
// the DOS code, and the reason when it is the door's own (else the errno's
// or the code's). The host path is found again from the DOS path.
void NoteFileFault(const char* op, const char* dosPath, int err, uint16_t dosCode, const char* reason = nullptr);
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
// The file the sysop's log goes to (NODEGLASS_LOG), or null for the system log.
const char* SysopLogFile();
