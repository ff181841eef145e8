// NGCHECK's console, clocks, interrupt calls and ends, and the run that the
// door's ends return to.
//
// DosExit and RunError leave the door's code by __builtin_longjmp back to
// Run. The core has no destructors and holds nothing that a jump would skip.
#include "platform/common/Common.h"
#include "platform/dos/Dos.h"
#include "platform/dos/check/CheckPlatform.h"

extern "C" {
// Read and written by BreakHandler (Start.S): a break is noted all through
// the check, and the report acts on it.
volatile uint8_t BreakCheckOn = 1;
volatile uint8_t BreakSeen = 0;
}

namespace {

// A BIOS tick: 65536 periods of the 1,193,182 Hz timer chip.
const uint32_t TickMicros = 54925;
const uint32_t ReadMicros = 1000;

uint32_t Micros = 0;
check::RunRecord* Record = nullptr;
void* Jump[5];
PString Line;

// A clock reading takes a millisecond.
uint32_t Read()
{
    Micros += ReadMicros;
    return Micros;
}

void EndLine()
{
    if (Line.Len == 0 || Record == nullptr) return;
    if (Record->LineCount == check::MaxLines) {
        for (uint8_t i = 1; i < check::MaxLines; ++i) Record->Lines[i - 1] = Record->Lines[i];
        --Record->LineCount;
    }
    Record->Lines[Record->LineCount++] = Line;
    PStrClear(Line);
}

[[noreturn]] void EndRun(check::EndKind kind, uint8_t code)
{
    if (Record == nullptr) Terminate(code);  // an end outside a run: the check's own
    EndLine();
    Record->End = kind;
    Record->Code = code;
    __builtin_longjmp(Jump, 1);
}

}  // namespace

uint32_t check::Now() { return Micros; }

void check::Run(LockMode mode, void (*body)(), RunRecord& record)
{
    MemFill(&record, 0, sizeof record);
    Record = &record;
    Micros = 0;
    PStrClear(Line);
    StartFiles(mode, record.Seen);
    ClearExitHandlers();
    if (__builtin_setjmp(Jump) == 0) {
        body();
        EndLine();
        record.End = EndKind::Returned;
    }
    record.Micros = Micros;
    record.TransferFailed = LastRefusalWasTransfer();
    Record = nullptr;
    RunExitHandlers();  // none left after an end; after a return, the door's own
    CloseLeftFiles();
}

// ---------------------------------------------------------------- console

void ConsoleStart() {}
void SetForeground(uint8_t) {}
void SetBackground(uint8_t) {}
void ClearScreen() {}
uint8_t CursorColumn() { return uint8_t(Line.Len % 80 + 1); }

void WriteChar(uint8_t ch)
{
    if (ch == 10)
        EndLine();
    else if (ch != 13 && ch != 7 && ch != 8)
        WriteGlyph(ch);
}

void WriteGlyph(uint8_t ch)
{
    if (Line.Len < 255) PStrAppendChar(Line, ch);
}

void WriteChars(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteChar(chars[i]);
}

void WriteGlyphs(const uint8_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i) WriteGlyph(chars[i]);
}

uint8_t ReadKey() { return 13; }
void Delay(uint16_t ms) { Micros += uint32_t(ms) * 1000; }
void SetBreakCheck(bool) {}
void SetDirectOutput(bool) {}

// ----------------------------------------------------------------- clocks

void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag)
{
    ticks = Read() / TickMicros;
    midnightFlag = 0;
}

uint32_t ReadTickCounter() { return Read() / TickMicros; }

void GetTime(DosTime& time)
{
    uint32_t hundredths = Read() / 10000;
    uint32_t seconds = hundredths / 100;
    time.Hundredths = uint8_t(hundredths % 100);
    time.Second = uint8_t(seconds % 60);
    time.Minute = uint8_t(seconds / 60 % 60);
    time.Hour = uint8_t(seconds / 3600 % 24);
}

// The date is never changed (the virtual clock passes no midnight either).
void SetDate(uint16_t, uint8_t, uint8_t) {}

// Every interrupt goes to the machine, as the door makes it. A release of
// the time slice (the DOS idle call, DESQview's and DoubleDOS's, the
// virtual machine's) waits for nothing: the virtual clock moves on to the
// next tick, as a halt after it would on DOS.
void Intr(uint8_t number, Registers& regs)
{
    uint16_t ax = regs.AX;
    IntrRaw(number, regs);
    bool release = number == 0x28 || (number == 0x15 && ax == 0x1000) || (number == 0x2F && ax == 0x1680) ||
                   (number == 0x21 && ax == 0xEE01);
    if (release) Micros = (Micros / TickMicros + 1) * TickMicros;
}

// The halt of a pause's wait for its first clock edge waits for nothing
// either: the virtual clock moves on to the next tick, as the timer's
// interrupt would end the halt on DOS.
void WaitForInterrupt() { Micros = (Micros / TickMicros + 1) * TickMicros; }

void SetHostMultitasker(uint8_t) {}

// ------------------------------------------------------------------- ends

void DosExit(uint8_t code)
{
    RunExitHandlers();
    EndRun(check::EndKind::Exit, code);
}

void RunError(uint16_t code, const char* where)
{
    RunExitHandlers();
    WriteRunError(code, where);
    EndRun(check::EndKind::RunError, uint8_t(code & 0xFF));
}
