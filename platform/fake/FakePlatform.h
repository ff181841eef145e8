// Control of the in-memory platform, for tests only (hosted C++).
//
// The fake stands in for DOS, the BIOS and the console: an 80x25 teletype
// screen of character and attribute cells, files held in memory with
// scriptable result codes, a virtual clock, scripted keys and interrupt
// answers, and a log of the platform calls made. DosExit and RunError
// return control to the test that started the run.
#pragma once
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>
#include "platform/Platform.h"

namespace fake {

// Back to a fresh machine: blank screen in attribute 07h, cursor at 1,1; no
// files; empty environment; DOS 5.00; date 2026-12-22, time 12:00:00.00;
// a drive of 1,000,000,000 bytes with 400,000,000 free; plain DOS interrupt
// answers; no keys; an empty call log; no exit handlers.
void Reset();

// ---- running the door's code
struct RunResult {
    bool Exited;  // true when DosExit or RunError ended the run
    int Code;     // the exit code
};
// Runs `body`; DosExit and RunError inside it come back here.
RunResult Run(const std::function<void()>& body);

// ---- screen (rows and columns 1-based)
uint8_t CellChar(int row, int col);
uint8_t CellAttr(int row, int col);
int CursorRow();
int CursorCol();
uint8_t Attribute();            // the current text attribute
void SetAttribute(uint8_t attr); // the colour the console starts with
// Row `row` as text (CP437 bytes, trailing blanks kept: 80 characters).
std::string RowText(int row);
// The common screen dump: 25 lines of characters as UTF-8, then 25 lines
// of attributes, two hex digits a cell; every line ends in '\n'.
std::string Dump();
// Every byte written through WriteChar, in order, controls included.
const std::string& ConsoleOutput();
bool BreakChecking();
bool DirectOutput();
// A Ctrl-Break press: with break checking on, the next console read or write
// ends the run with 255; with it off, the next key read returns 3.
void PressBreak();

// ---- keyboard
void PushKeys(const std::string& keys);
size_t KeysLeft();

// ---- files (names are compared without regard to case)
void AddFile(const std::string& name, const std::vector<uint8_t>& bytes,
             uint8_t attr = AttrArchive);
void AddDirectory(const std::string& name);
bool FileExists(const std::string& name);
std::vector<uint8_t> FileBytes(const std::string& name);
uint8_t FileOpenMode();          // the mode set by SetFileMode
int OpenHandles();               // handles open right now
// Another node appends `bytes`: handles already open keep seeing the old
// size until they write past it; new handles see the new size.
void GrowBehind(const std::string& name, const std::vector<uint8_t>& bytes);
// Another node holds a region lock: DosLockRegion over it gives 33, and so
// does a read or write that overlaps it (region locks are mandatory).
void OtherNodeLock(const std::string& name, uint32_t offset, uint32_t length);
void OtherNodeUnlock(const std::string& name, uint32_t offset, uint32_t length);

// Scripted results: the next `times` operations of kind `op` (on the file
// whose name matches `name`, or on any file when it is empty) fail with
// `code` without doing anything. times < 0: every one from now on.
enum Op { OpOpen, OpCreate, OpClose, OpSeek, OpSize, OpRead, OpWrite, OpLock, OpUnlock };
void FailNext(Op op, uint16_t code, int times = 1, const std::string& name = "");
// The operation of kind `op` that comes after `passes` others of its kind,
// on any file, fails once with `code`.
void FailAfter(Op op, int passes, uint16_t code);
// Scripted failures not used up yet.
int PendingFailures();
// Region locks the door's own handles hold right now.
int LocksHeld();

// ---- DOS and BIOS
void SetEnv(const std::string& name, const std::string& value);
void SetDosVersion(uint8_t major, uint8_t minor);
void SetDisk(int64_t total, int64_t free); // -1, -1: a bad drive
void RefuseDateSet(bool refuse);
// The DOS date (the day of the week follows from it).
void SetDate(uint16_t year, uint8_t month, uint8_t day);
DosDate Date();
// Virtual time of day. The clock moves on by Delay, by each clock reading
// (ReadStep, default 1 ms), by each INT 28h or other time-slice release
// (ReleaseStep, default 5 ms) and by each WaitForInterrupt (to the next
// change of a clock). Passing midnight restarts the BIOS count at 0
// and raises the midnight flag; a GetDate or GetTime that finds the flag
// raised moves the DOS date on and lowers it, as DOS does; ReadBiosClock
// returns the flag and lowers it without moving the date.
void SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
// Sets the time of day to exactly `ticks` BIOS ticks after midnight.
void SetTicks(uint32_t ticks);
uint64_t NowMicros();             // virtual microseconds since midnight
uint64_t ElapsedMicros();         // virtual microseconds since Reset
void SetReadStep(uint32_t micros);
void SetReleaseStep(uint32_t micros);
// Scripted BIOS clock readings: each ReadBiosClock takes the next pair
// (ticks, midnight flag) instead of the virtual time while any are left.
void ScriptBiosClock(const std::vector<std::pair<uint32_t, uint8_t>>& readings);
// Scripted tick-counter and DOS-hundredths readings, the same way.
void ScriptTickCounter(const std::vector<uint32_t>& readings);
void ScriptHundredths(const std::vector<uint8_t>& readings);

// Interrupt answers. The default answers as plain DOS 5.00 does: 2B01h
// refused (AL = FFh), 1600h leaves AL = 00h, 30h gives the DOS version,
// 4680h, E4h and 1680h leave the registers as they were (1680h: AL stays 80h),
// 28h and 15h do nothing but let time pass. A handler set here answers
// instead; it may call DefaultIntr for the calls it does not script.
using IntrHandler = std::function<void(uint8_t number, Registers& regs)>;
void SetIntrHandler(const IntrHandler& handler);
void DefaultIntr(uint8_t number, Registers& regs);
// The kind SetHostMultitasker was last told since Reset; -1 when never.
int HostMultitasker();

// The machine under the DOS platform's waits (platform/dos/Timing.h): the
// timer chip's counter 0 on ports 40h and 43h, as the BIOS set it (low byte
// then high byte, a count of 65536, so one period of the chip a BIOS tick of
// the virtual clock), the halt and the BIOS's event wait. Every port access
// lets a microsecond pass.
struct TimerChip {
    // 3, the square wave (the count runs down by two twice a tick, the
    // output high in the first half), or 2, the rate generator (down by one
    // once a tick).
    uint8_t Mode = 3;
    // An 8254: the read-back command latches status and count. Without it,
    // as an 8253, the chip ignores the command and each read of port 40h
    // gives a byte of the running count.
    bool ReadBack = true;
    // Each read moves the byte pointer between the low and the high byte,
    // as on the chips; false: a count not latched reads as its low byte
    // each time and a latched one low byte first (an emulator that moves
    // the pointer only for a counter in mode 3, here in mode 2).
    bool ReadsToggle = true;
};
// A fresh chip of this kind, its byte pointer on the low byte, nothing
// latched. Reset gives an 8254 in mode 3.
void SetTimerChip(const TimerChip& chip);
// The BIOS refuses the event wait (carry, AH = 86h), as an XT's does.
void RefuseEventWait(bool refuse);

// Memory blocks taken with GetMem and not yet given back.
int OutstandingBlocks();
// GetMem fails (error exit 203) for blocks larger than this, and MaxMemBlock
// reports it (at most 65,535).
void SetMemLimit(uint32_t bytes);

// ---- call log
// One line a call, in order:
//   "intr 21 AX=2B01"          every software interrupt, AX on entry (hex)
//   "enable"                   EnableInterrupts
//   "halt"                     WaitForInterrupt (the clock moves on to the
//                              next tick edge or hundredth after the last
//                              clock reading, unless it is there already)
//   "hlt"                      Halt (the clock moves on to the next tick edge)
//   "event PERIODS"            EventWait (the chip's periods asked, decimal;
//                              the clock moves on by them, rounded up to the
//                              BIOS's periodic interrupt of 976 us, unless
//                              refused)
//   "lock 0 H OFFSET LENGTH"   DosLockRegion (action, handle, decimal)
//   "delay MS"                 Delay
//   "key"                      ReadKey
//   "open NAME" / "create NAME" / "close NAME"
//   "read NAME POS COUNT" / "write NAME POS COUNT" (bytes, at the position)
//   "find PATH ATTR"           FindFirst
//   "getenv NAME"              GetEnv
//   "setdate Y M D"            SetDate
//   "break on" / "break off"   SetBreakCheck
//   "exit CODE"                DosExit and RunError
// Names are logged as the door gave them.
const std::vector<std::string>& Calls();
// Another party acts at a chosen moment: `action` runs once, when the door
// next makes the call whose log line is exactly `line`, before that call
// takes effect (another node cutting a file just before the door reads it).
void WhenCalled(const std::string& line, const std::function<void()>& action);
// How many logged calls begin with `prefix`.
int CountCalls(const std::string& prefix);
void ClearCalls();

}  // namespace fake
