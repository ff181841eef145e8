// The seam between the door's core and the machine it runs on.
//
// Every console, DOS, BIOS and multitasker service that the core uses is a
// plain function declared here. Each platform (posix/, dos/, fake/)
// defines all of them; the build links the core with exactly one platform.
// The core includes nothing else from the outside world.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include "platform/Text.h"

// ---------------------------------------------------------------- console
//
// Text attribute: foreground bits 0-3, background bits 4-6, blink bit 7.

// Console and run-time start-up: the console is ready, its current colour is
// the screen's colour at the cursor, break checking is on.
void ConsoleStart();

// Below 16: sets bits 0-3 and clears blink. 16 and above: blink and colour c mod 16.
void SetForeground(uint8_t colour);
// Bits 4-6 become colour mod 8.
void SetBackground(uint8_t colour);
// Blanks in the current attribute; cursor to column 1 of row 1.
void ClearScreen();
// The cursor's column, 1-based.
uint8_t CursorColumn();

// One character through the display service at the cursor in the current
// attribute. Codes 7, 8, 10 and 13 act as controls, every other code is drawn.
// A character written in column 80 moves the cursor to column 1 of the next
// line at once; passing the bottom line scrolls the screen.
void WriteChar(uint8_t ch);
// One character drawn as its glyph whatever its code, 7, 8, 10 and 13
// included (BIOS write-character service, then the cursor moves on as for
// any drawn character). Texts from the BBS files go out this way, so that no
// byte of them moves the cursor.
void WriteGlyph(uint8_t ch);
// `count` characters, each as WriteChar writes it, or as WriteGlyph draws
// it: the formatted writes hand their texts over whole, so that a console
// goes through a text without a call a character.
void WriteChars(const uint8_t* chars, size_t count);
void WriteGlyphs(const uint8_t* chars, size_t count);

// Formatted writes, each right-aligned in a minimum field width (0: none).
// Defined once in platform/common on top of WriteChars and WriteGlyphs.
void WriteCharW(uint8_t ch, uint8_t width);
void WriteText(const PString& text, uint8_t width = 0);
void WriteCStr(const char* text, uint8_t width = 0);
void WriteInt(int32_t value, uint8_t width = 0);
// Line end: CR LF.
void WriteLineEnd();
// A text and a line end.
void WriteLine(const char* text);
// A text from a BBS file: every character through WriteGlyph.
void WriteStoredText(const PString& text);

// Waits for one key, no echo. An extended key reads as 0, its scan code comes
// with the next read. A console whose input has ended returns at once.
uint8_t ReadKey();
// Waits `ms` milliseconds, measured by a clock, never by a counted loop, and
// leaves the processor to others meanwhile (a sleep, or the time slice given
// up to the host): a 16.8-second countdown must not hold a processor of a
// multitasker or an emulator busy. Not a pause of the retry loops: those
// give their slices up themselves.
void Delay(uint16_t ms);
// While off, Ctrl-Break stops nothing (a key read returns it as 3). While on,
// a break noticed at the next console read or write ends the program with 255
// through the exit handlers.
void SetBreakCheck(bool on);
// Direct screen output off: every character goes through the display service.
void SetDirectOutput(bool on);

// ------------------------------------------------------------------ files

enum FileState : uint8_t { FileClosed = 0, FileIsOpen = 1 };

// The platform's open-file record.
struct FileRec {
    uint16_t Handle;    // the DOS handle (used for region locks)
    uint8_t State;      // FileClosed or FileIsOpen
    uint16_t RecSize;   // transfer unit in bytes
    char Name[80];      // zero-terminated, at most 79 characters
};

// Result codes of file operations.
enum : uint16_t {
    IoOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosAccessDenied = 5,
    DosInvalidHandle = 6,
    DosLockViolation = 33,
    DosSharingBufferOverflow = 36,
    IoShortRead = 100,
    IoShortWrite = 101,
    IoFileNotOpen = 103,
};

// Names a file and marks it closed. A name is cut to 79 characters.
void FileAssign(FileRec& f, const PString& name);
// The DOS open mode of every later FileReset (66: read/write, deny none).
void SetFileMode(uint8_t mode);
// Opens an existing file in the current open mode; never creates it.
void FileReset(FileRec& f, uint16_t recSize);
// Creates the file, new or emptied, read/write.
void FileRewrite(FileRec& f, uint16_t recSize);
void FileClose(FileRec& f);
// Positions at record n (byte n * RecSize). The DOS file pointer is 32 bits
// without a sign: a negative position is one far past the end, where a read
// comes back short (100).
void FileSeek(FileRec& f, int32_t record);
// Size in whole records.
int32_t FileSize(FileRec& f);
// Transfers `count` records at the current position. A read that gets fewer
// bytes than asked gives 100, a write that puts fewer gives 101.
void FileBlockRead(FileRec& f, void* buffer, uint16_t count);
void FileBlockWrite(FileRec& f, const void* buffer, uint16_t count);
// The result of the last file operation; reset to 0 when fetched.
uint16_t IoResult();

// DOS region lock (function 5Ch): action 0 locks, 1 unlocks. Returns 0 or the
// DOS error code. Locks belong to the handle that took them.
uint16_t DosLockRegion(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length);
// DOS version (function 30h); minor counts hundredths (3.30: minor 30).
void DosGetVersion(uint8_t& major, uint8_t& minor);

// -------------------------------------------------------------------- DOS

struct DosDate {
    uint16_t Year;     // 1980-2099
    uint8_t Month;
    uint8_t Day;
    uint8_t DayOfWeek; // 0 = Sunday
};
struct DosTime {
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Hundredths;
};
void GetDate(DosDate& date);
// A refused change is not reported.
void SetDate(uint16_t year, uint8_t month, uint8_t day);
// The DOS time; also the clock of the hundredths pause.
void GetTime(DosTime& time);

// Free and total bytes of a drive (0: the current drive); -1 for a bad drive.
// Full 64-bit figures where the host can report them.
int64_t DiskFree(uint8_t drive);
int64_t DiskSize(uint8_t drive);

// File attributes.
enum : uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolume = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
};
struct SearchRec {
    uint8_t Attr;
    int32_t Size;
    char Name[13];
};
// Directory search: returns 0 when a match exists, else the DOS error code.
// Normal files always match; hidden, system and directory entries match only
// when their bit is in `attr`.
uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found);

// The value of an environment variable, or empty. The name is upper-cased and
// at most 31 characters are used.
void GetEnv(const char* name, PString& value);

// Ends the program: the exit handlers run, the last installed first, each
// once; then the process ends with `code`.
[[noreturn]] void DosExit(uint8_t code);
void InstallExitHandler(void (*handler)());
// The error exit: the exit handlers run, then the line
// "Runtime error NNN at <where>." is written and the program ends with `code`.
[[noreturn]] void RunError(uint16_t code, const char* where);

// A memory block; no room takes the error exit with code 203.
void* GetMem(uint16_t size);
void FreeMem(void* block, uint16_t size);
// The size of the largest block GetMem can give now (0 when none), at most
// 65,535 bytes.
uint16_t MaxMemBlock();

// ---------------------------------------------------------------- machine

// Registers for a software interrupt. Flags carries the carry flag in bit 0.
struct Registers {
    uint16_t AX, BX, CX, DX, SI, DI, DS, ES, Flags;
};
inline uint8_t RegLo(uint16_t r) { return uint8_t(r & 0xFF); }
inline uint8_t RegHi(uint16_t r) { return uint8_t(r >> 8); }
inline uint16_t RegMake(uint8_t hi, uint8_t lo) { return uint16_t((uint16_t(hi) << 8) | lo); }

// Issues software interrupt `number` with `regs` (DS and ES included, loaded
// as given); the registers come back as the service left them. A multitasker
// service the host does not have leaves them as they were, so its
// installation check reads as absent. DOS's own functions are always
// answered as DOS answers them: the DESQview check is DOS's set-date call
// (21h, AH = 2Bh), absent only when DOS refuses it with AL = FFh.
void Intr(uint8_t number, Registers& regs);
void EnableInterrupts();
// The multitasker found at start-up (the values of MultitaskerKind: 0 none,
// 1 DoubleDOS, 2 DESQview, 3 Windows real/standard, 4 Windows enhanced,
// 5 OS/2), told once by the detection, so that the platform's own waits
// (the key wait, Delay) give the slice up by the call that host answers.
void SetHostMultitasker(uint8_t kind);

// Waits for the next hardware interrupt, the timer's tick at the latest, with
// interrupts enabled: the wait for a pause's first clock edge on a host
// without a multitasker, where the clocks move on with the timer's interrupt.
// Returns at once when the timer has ticked since the last clock reading
// (ReadBiosClock, ReadTickCounter, GetTime), so that a tick between that
// reading and this call is not waited past.
void WaitForInterrupt();

// The three clocks of the pauses.
// BIOS time of day (INT 1Ah, AH = 00h): ticks since midnight and the midnight
// flag; the reading clears the flag.
void ReadBiosClock(uint32_t& ticks, uint8_t& midnightFlag);
// The BIOS tick count at 0040h:006Ch, read as two halves, low half first,
// again while a tick came between them.
uint32_t ReadTickCounter();
// (The DOS time is GetTime.)
