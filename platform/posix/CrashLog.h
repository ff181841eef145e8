// The sysop's log line of a run that a crash signal ends.
//
// A crash signal's handler may make only async-signal-safe calls, so all of
// the line but its time is made ready at start: the destination (the file
// that NODEGLASS_LOG names, or the system log), the process id, the
// directory and what went wrong with the destinations at start, the text
// for each crash signal, the words for the reasons a destination may give
// and the local time's offset from UTC. The handler then writes the line to
// the descriptor the sysop's log opened at start (write to the file, send
// to the system log's socket), in the form of the run's other lines:
//   2026-12-24T09:30:00+0100 nodeglass[812]: crashed by signal 11
//   (Segmentation fault), no exit code; directory "/srv/sl/SL"
// It never blocks: a destination that takes nothing within the log's bound
// is given up, and the line goes to standard error (when that is not the
// caller's line) saying why, as the run's own line does; a write to
// standard error that would block is cut short by the log's timer. The
// line is no longer than its destination takes whole (cut with its mark
// when it would be), and on the log file it starts on a line of its own.
#pragma once
#include <stddef.h>

// Makes the line ready for each of the `count` signals in `signals`.
void PrepareCrashLog(const int* signals, size_t count);
// Writes the line for `sig`, with async-signal-safe calls only; nothing for
// a signal not prepared.
void WriteCrashLog(int sig);
