// The check's report: every text goes to DOS's standard output (handle 1),
// so that NGCHECK > REPORT.TXT keeps it, and also to the console when
// handle 1 is not the console, so that the sysop still sees it.
//
// No line passes column 79, whatever the values in it: a line that would
// goes on in the next, from the labels' value column (column 25). It is
// broken after its last blank past that column, else after its last
// backslash there (within a path) or before a stored byte shown as \xNN,
// else at column 79 itself; the blanks at the break are left out.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

void ReportStart();
void Put(const char* text);
void PutChar(uint8_t ch);
// A text as it is.
void PutText(const PString& text);
// A number in decimal (every int32_t and uint32_t figure).
void PutNumber(int64_t value);
// A text from a BBS file or the environment, in double quotes; bytes below
// 32 and 127 as \xNN, so that no stored byte moves the cursor or starts a
// line of the report.
void PutQuoted(const PString& text);
// The same without the quotes.
void PutStoredText(const PString& text);
// A zero-terminated DOS name, as PutQuoted.
void PutQuotedName(const char* name);
// The DOS error code and its meaning: "DOS error 3 (path not found)".
void AppendDosError(PString& s, uint16_t code);
// "N bytes" (or "1 byte").
void AppendSize(PString& s, uint32_t bytes);
// What came of the name just written: ": " and `outcome` on the same line
// when the line stays within 79 columns, else ":" and the outcome on the
// next line, in the value column, when it fits there whole. Then the line
// ends.
void PutOutcomeLine(const PString& outcome);
// A text, then CR LF; everything so far goes out.
void PutLine(const char* text = "");
// A label in a column of its own: two blanks, the label, blanks up to the
// value column.
void PutLabel(const char* label);
