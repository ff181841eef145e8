// End-to-end harness: runs a program on a pseudo-terminal of 25 rows and 80
// columns, renders what it writes with libvterm, and lets a test wait for
// text, type keys, read the screen as characters and DOS text attributes,
// and compare it with golden dumps.
//
// Screen dump format (shared with the fake platform): 25 lines of characters
// as UTF-8, then 25 lines of attributes with two uppercase hex digits a cell;
// every line ends in '\n'. A cell contributes its first code point only; a
// cell with no character is a space.
//
// Attribute of a cell: the DOS text attribute, colours numbered as DOS
// numbers them (1 blue, 3 cyan, 4 red, 6 brown; SGR 31 red gives 4, SGR 34
// blue gives 1)
//   bits 0-3  foreground 0-15: the indexed colour 0-15, plus 8 when the cell
//             is bold and the colour is 0-7 (bright as bold, the BBS way)
//   bits 4-6  background 0-7 (an index 8-15 loses its bright bit)
//   bit 7     blink
// The terminal's default colours count as foreground 7 and background 0, so a
// program that never selects a colour reads as light grey on black. Cell and
// Pen tell default colours apart from colours set explicitly (DefaultFg,
// DefaultBg): a screen painted "on the terminal's own background" has
// DefaultBg cells, one painted on black set by SGR 40 does not. Colours given
// as RGB or from the 256-colour range are mapped to the nearest of the 16.
// Reverse video is not folded into the attribute.
//
// Rows and columns are 0-based throughout this API.
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <termios.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;
// Generous: the door's countdown alone takes 16.8 s, and parallel test runs
// on a loaded machine slow everything down.
constexpr int DefaultTimeoutMs = 60000;

enum class StdinMode {
    Terminal,  // standard input is the pseudo-terminal, like the output
    Pipe,      // a pipe holding Command::PipeInput, then end of input
    Null,      // /dev/null: end of input at once
};

struct Command {
    std::vector<std::string> Argv;  // Argv[0] is looked up in PATH
    // Environment of the child: the test's own, then TERM=xterm and
    // LC_ALL=C.UTF-8, then Env (set), then Unset (removed).
    std::vector<std::pair<std::string, std::string>> Env;
    std::vector<std::string> Unset;
    std::string Cwd;  // empty: the test's working directory
    StdinMode Stdin = StdinMode::Terminal;
    std::string PipeInput;  // StdinMode::Pipe only; at most 64 KiB
};

struct Cell {
    std::string Text;  // the cell's character as UTF-8; " " when empty
    uint32_t Char = ' ';
    int Fg = 7;  // 0-15, bold folded in
    int Bg = 0;  // 0-7
    bool Bold = false;
    bool Blink = false;
    bool DefaultFg = true;
    bool DefaultBg = true;
    uint8_t Attribute() const;
};

struct CursorPos {
    int Row = 0;
    int Col = 0;
};

class Terminal {
public:
    Terminal();
    ~Terminal();  // a child still running is killed (SIGKILL) and reaped
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Feeds bytes to the emulator as if an earlier program had written them
    // (to give the screen content the child should or should not clear).
    // Not part of Raw().
    void Preload(const std::string& bytes);

    ::testing::AssertionResult Start(const Command& command);

    // Writes bytes to the terminal, as keys typed by the caller.
    void Send(const std::string& bytes);
    // The caller hangs up: the terminal's other side is closed (the child
    // gets SIGHUP, end of input and EIO). Nothing more is read or shown.
    void HangUp();

    // Each wait reads the child's output as it comes and fails (never hangs)
    // when the timeout passes; its message carries the screen.
    ::testing::AssertionResult WaitForText(const std::string& text,
                                           int timeoutMs = DefaultTimeoutMs);
    // Until the terminal is in non-canonical mode without echo, i.e. the
    // child reads single keys. Needed before sending a key that the line
    // discipline would otherwise hold back (a letter) or turn into a signal
    // (Ctrl-C).
    ::testing::AssertionResult WaitForRawInput(int timeoutMs = DefaultTimeoutMs);
    ::testing::AssertionResult WaitForExit(int timeoutMs = DefaultTimeoutMs);

    bool Running() const { return Pid > 0 && !HasExited; }
    pid_t ChildPid() const { return Pid; }  // for sending it signals
    // The terminal's modes as the child left them (also after it ended).
    bool Modes(termios& modes) const;
    bool Exited() const { return HasExited; }
    int ExitCode() const;    // the exit code; -1 when not exited or killed by a signal
    int TermSignal() const;  // the signal that ended the child, else 0

    // Screen contents.
    std::string Row(int row) const;  // 80 cells as UTF-8, trailing spaces kept
    std::string Text() const;        // the 25 rows, each followed by '\n'
    bool Contains(const std::string& text) const;  // also across a row break
    Cell CellAt(int row, int col) const;
    uint8_t Attribute(int row, int col) const { return CellAt(row, col).Attribute(); }
    Cell Pen() const;  // the terminal's current pen (what the next character gets)
    CursorPos Cursor() const;
    std::string Dump() const;

    // Everything that came out of the terminal, as the emulator got it: the
    // child's bytes after the line discipline's output processing (a line
    // feed arrives as CR LF while the terminal's ONLCR is on, its default).
    const std::string& Raw() const { return RawBytes; }
    ::testing::AssertionResult SaveRaw(const std::string& path) const;

    // Screen and the tail of the output, for failure messages.
    std::string Describe() const;

private:
    // Reads what is available, waiting up to waitMs for the first bytes;
    // reaps the child when it has ended and then drains the rest.
    void Pump(int waitMs);
    void Feed(const char* bytes, size_t count, bool raw);
    void Reap(bool block);
    static void OutputCallback(const char* bytes, size_t len, void* user);

    VTerm* Vt = nullptr;
    VTermScreen* Screen = nullptr;
    VTermState* State = nullptr;
    int Master = -1;
    pid_t Pid = -1;
    int PidFd = -1;
    bool HasExited = false;
    int Status = 0;
    std::string RawBytes;
};

// ---- golden screens

// A rectangle of cells left out of a comparison: rows [RowBegin, RowEnd) and
// columns [ColBegin, ColEnd), 0-based.
struct Mask {
    int RowBegin;
    int RowEnd;
    int ColBegin;
    int ColEnd;
};

// How a space cell's attribute is compared: whole, or without its
// foreground, which does not show (a terminal's screen where the door
// crossed blanks left by the clear instead of writing them).
enum class Blanks { Exact, ForegroundHidden };

// Compares two dumps cell by cell (characters and attributes), skipping the
// masked cells; on a mismatch the message shows each differing row.
::testing::AssertionResult CompareDumps(const std::string& expected, const std::string& actual,
                                        const std::vector<Mask>& mask = {}, Blanks blanks = Blanks::Exact);

// Compares with a golden file. A relative name is taken in the golden/
// directory beside the end-to-end tests. With UPDATE_GOLDEN=1 in the
// environment the file is written from `actual` instead (and the check passes).
::testing::AssertionResult MatchesGolden(const std::string& actual, const std::string& goldenName,
                                         const std::vector<Mask>& mask = {}, Blanks blanks = Blanks::Exact);
std::string GoldenPath(const std::string& goldenName);

// ---- BBS directories and files

// A fresh directory under /tmp (short, so that it fits the BBS's path
// fields), removed with its contents at the end unless E2E_KEEP=1.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return Dir; }
    std::string File(const std::string& name) const { return Dir + "/" + name; }

private:
    std::string Dir;
};

// Runs the fixture tool: mkbbs DIR ARGS...; the failure carries its message.
::testing::AssertionResult MakeBbs(const std::string& dir, const std::vector<std::string>& args = {});

// "SIZE:HASH" of a file's bytes (64-bit FNV-1a), "missing" when it cannot be read.
std::string FileChecksum(const std::string& path);
// The checksum of every plain file in a directory, by file name.
std::map<std::string, std::string> DirChecksums(const std::string& dir);
std::string ReadWholeFile(const std::string& path);

// ---- Small helpers

// Milliseconds of the monotonic clock.
long long NowMs();
// `piece` n times over.
std::string Times(const std::string& piece, int n);
// A readable text of exactly n characters: `text` repeated and cut.
std::string Sized(const std::string& text, size_t n);

}  // namespace e2e
