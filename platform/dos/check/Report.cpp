// The report's output: DOS writes to handle 1, a line at a time, and to
// handle 2, the console, beside them when handle 1 goes elsewhere.
#include "platform/dos/check/Report.h"
#include "platform/dos/Dos.h"

extern "C" volatile uint8_t BreakSeen;

namespace {

const uint16_t StdOut = 1;
const uint16_t StdErr = 2;  // the console, which DOS's redirection leaves alone
const uint8_t SignalExitCode = 255;
const uint16_t IsDevice = 0x80;         // IOCTL device information: a device, not a file
const uint16_t IsConsoleOutput = 0x02;  // the device is the console's output
const uint8_t ValueColumn = 24;
const uint8_t LineWidth = 79;

// The line under way; a line goes out as soon as it ends. A bit a
// character: the line may be broken after it (a blank, or a backslash that
// does not start a \xNN).
char Row[LineWidth + 2];
uint8_t Breaks[(LineWidth + 7) / 8];
uint8_t RowLen = 0;
bool AlsoConsole = false;

// A Ctrl-Break or Ctrl-C, which the break handler noted, ends the check as
// it ends the door: exit code 255.
void Write(uint8_t count)
{
    if (BreakSeen != 0) Terminate(SignalExitCode);
    uint16_t at = uint16_t(reinterpret_cast<uintptr_t>(Row));
    Call(0x21, 0x4000, StdOut, count, at);
    if (AlsoConsole) Call(0x21, 0x4000, StdErr, count, at);
}

// The first `count` characters of the line as a line of their own,
// without blanks at their end.
void EndRow(uint8_t count)
{
    while (count > 0 && Row[count - 1] == ' ') --count;
    Row[count] = 13;
    Row[count + 1] = 10;
    Write(uint8_t(count + 2));
    RowLen = 0;
}

bool BreakableAt(uint8_t i) { return (Breaks[i >> 3] >> (i & 7) & 1) != 0; }

// Where the full line is broken: after its last blank past the value
// column, else after its last backslash there or before its last \xNN,
// else at its end.
uint8_t BreakPoint()
{
    uint8_t slash = 0;
    for (uint8_t at = RowLen; at > ValueColumn; --at) {
        if (!BreakableAt(uint8_t(at - 1))) continue;
        if (Row[at - 1] == ' ') return at;
        if (slash == 0) slash = at;
    }
    return slash != 0 ? slash : RowLen;
}

// One character of the line; `breakable`: the line may be broken after it.
// A character past column 79 ends the line at its break, and what came
// after the break goes on in the next line, from the value column; a blank
// at the break is left out.
void Emit(uint8_t ch, bool breakable)
{
    if (RowLen == LineWidth) {
        uint8_t at = ch == ' ' ? RowLen : BreakPoint();
        char tail[LineWidth];
        bool tailBreaks[LineWidth];
        uint8_t count = uint8_t(RowLen - at);
        for (uint8_t i = 0; i < count; ++i) {
            tail[i] = Row[at + i];
            tailBreaks[i] = BreakableAt(uint8_t(at + i));
        }
        EndRow(at);
        while (RowLen < ValueColumn) Emit(' ', false);
        for (uint8_t i = 0; i < count; ++i) Emit(uint8_t(tail[i]), tailBreaks[i]);
        if (ch == ' ') return;
    }
    uint8_t bit = uint8_t(1 << (RowLen & 7));
    if (breakable)
        Breaks[RowLen >> 3] = uint8_t(Breaks[RowLen >> 3] | bit);
    else
        Breaks[RowLen >> 3] = uint8_t(Breaks[RowLen >> 3] & ~bit);
    Row[RowLen++] = char(ch);
}

void PutHex(uint8_t value)
{
    static const char Digits[] = "0123456789ABCDEF";
    PutChar(uint8_t(Digits[value >> 4]));
    PutChar(uint8_t(Digits[value & 15]));
}

// A stored byte; one shown as \xNN may be broken before, never within.
void PutStored(uint8_t ch)
{
    if (ch < 32 || ch == 127) {
        if (RowLen > 0) Breaks[(RowLen - 1) >> 3] = uint8_t(Breaks[(RowLen - 1) >> 3] | 1 << ((RowLen - 1) & 7));
        Emit('\\', false);
        Put("x");
        PutHex(ch);
    } else {
        PutChar(ch);
    }
}

const char* DosErrorName(uint16_t code)
{
    switch (code) {
    case 1: return "invalid function: no file sharing";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "no free handle";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 12: return "invalid access";
    case 15: return "invalid drive";
    case 18: return "no more files: not found";
    case 21: return "drive not ready";
    case 32: return "sharing violation";
    case 33: return "lock violation";
    case 36: return "sharing buffer overflow";
    // AppendDosError then leaves out the brackets: code 7 gives just "DOS error 7".
    default: return nullptr;
    }
}

}  // namespace

void ReportStart()
{
    // Handle 1 on the console shows the report itself; redirected to a file
    // or another device, the console gets its own copy.
    Registers r = Call(0x21, 0x4400, StdOut);
    // Both bits must be set: for a file the low bits hold the drive number, so 0x02 alone can mean
    // drive C. A failed call counts as not the console.
    bool console = !Carry(r) && (r.DX & (IsDevice | IsConsoleOutput)) == (IsDevice | IsConsoleOutput);
    AlsoConsole = !console;
}

void PutChar(uint8_t ch) { Emit(ch, ch == ' ' || ch == '\\'); }

void Put(const char* text)
{
    for (; *text != 0; ++text) PutChar(uint8_t(*text));
}

void PutText(const PString& text)
{
    for (uint8_t i = 0; i < text.Len; ++i) PutChar(text.Chars[i]);
}

void PutNumber(int64_t value)
{
    PString s;
    PStrClear(s);
    PStrAppendInt64(s, value);
    PutText(s);
}

void PutStoredText(const PString& text)
{
    for (uint8_t i = 0; i < text.Len; ++i) PutStored(text.Chars[i]);
}

void PutQuoted(const PString& text)
{
    PutChar('"');
    PutStoredText(text);
    PutChar('"');
}

void PutQuotedName(const char* name)
{
    PutChar('"');
    for (; *name != 0; ++name) PutStored(uint8_t(*name));
    PutChar('"');
}

void AppendDosError(PString& s, uint16_t code)
{
    PStrAppend(s, "DOS error ");
    PStrAppendInt(s, code);
    const char* name = DosErrorName(code);
    if (name != nullptr) {
        PStrAppend(s, " (");
        PStrAppend(s, name);
        PStrAppend(s, ")");
    }
}

void AppendSize(PString& s, uint32_t bytes)
{
    // Through 64 bits, a size above 2147483647 stays positive.
    PStrAppendInt64(s, int64_t(bytes));
    PStrAppend(s, bytes == 1 ? " byte" : " bytes");
}

void PutOutcomeLine(const PString& outcome)
{
    Emit(':', false);
    if (RowLen + 1 + outcome.Len > LineWidth && ValueColumn + outcome.Len <= LineWidth) {
        EndRow(RowLen);
        while (RowLen < ValueColumn) Emit(' ', false);
    } else {
        PutChar(' ');
    }
    PutText(outcome);
    PutLine();
}

void PutLine(const char* text)
{
    Put(text);
    EndRow(RowLen);
}

void PutLabel(const char* label)
{
    Put("  ");
    Put(label);
    PutChar(' ');  // at least one blank after a long label
    while (RowLen < ValueColumn) PutChar(' ');
}
