// Bytes on the wire: what the door sends to paint its screen for the demo
// BBS, against the fewest bytes that paint the same cells in the same
// colours on an ANSI terminal.
//
// The door runs on a pseudo-terminal of 25 x 80 with output processing off,
// so every byte read is a byte the door wrote. Its output is rendered here
// by a small terminal of its own (the sequences the door uses; anything else
// stops the benchmark), and the fewest bytes are computed from that rendered
// screen alone, by a shortest path over the cells in reading order:
//   - the screen is first erased (ESC[2J, 4 bytes, after an SGR when the
//     erased cells are to have other colours than the default ones),
//   - every cell that differs from an erased one is written as its UTF-8
//     glyph, with the SGR change its colours need before it (the shortest of
//     the changed parameters alone or 0 and every non-default one; no empty
//     parameters, as the door's own rule; bright colours as bold 30-37,
//     or also as 90-97),
//   - runs of erased cells are crossed by writing them or by a cursor move
//     (CUF, CHA, CR, LF, CUD or CUP, the cheapest), and autowrap carries
//     the cursor from column 80 to the next line for free.
// The cursor's final place and the final colours are not part of the screen
// and cost nothing. Three figures: every cell with its exact attribute (as
// it was rendered) with bright foregrounds as bold only; the same with a
// space's foreground left free, since it does not show (the door's own
// rule: it crosses the blanks that the clear left, whose foreground is the
// clear's); and that with SGR 90-97 allowed too. Each set of fewest bytes
// is rendered over a screen of junk to check that it paints the screen.
//
// Usage: wire_bytes [NODEGLASS MKBBS]; by default both are taken from the
// build directory above this program's own. wire_bytes --raw FILE gives the
// same figures for a raw capture (such as the end-to-end tests keep with
// E2E_SAVE_RAW); wire_bytes --dump FILE renders one and prints the screen in
// the common dump format, to hold this renderer against the tests' terminal.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/DoorPty.h"

namespace {

const int Rows = 25;
const int Cols = 80;
const int CellCount = Rows * Cols;

[[noreturn]] void Fail(const std::string& message)
{
    fprintf(stderr, "wire_bytes: %s\n", message.c_str());
    exit(1);
}

// ------------------------------------------------------------ the door's run

long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void RunTool(const std::string& tool, const std::string& dir)
{
    std::string command = "'" + tool + "' '" + dir + "' >/dev/null";
    if (system(command.c_str()) != 0) Fail("cannot make the demo BBS with " + tool);
}

struct Capture {
    std::string Screen;  // bytes up to the key wait
    std::string Whole;   // every byte to the end of the run
    int ExitCode = -1;
};

// Reads what the door writes until `done` says stop or the door ends.
void ReadUntil(int master, std::string& out, long long deadline, const std::function<bool()>& done)
{
    char buf[4096];
    while (!done()) {
        if (NowMs() > deadline) Fail("the door took too long");
        pollfd p = {master, POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) out.append(buf, size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else return;  // EIO: the door has closed the terminal
    }
}

Capture RunDoor(const std::string& door, const std::string& dir)
{
    pid_t pid;
    int master = StartOnPty(door, dir, true, pid);
    if (master < 0) Fail("cannot start the door on a pseudo-terminal");

    Capture c;
    const long long deadline = NowMs() + 60000;
    std::string out;
    // The screen is complete when the prompt has come and the door has been
    // silent for half a second: it is waiting for the key.
    size_t seen = 0;
    long long quietSince = NowMs();
    ReadUntil(master, out, deadline, [&] {
        if (out.size() != seen) {
            seen = out.size();
            quietSince = NowMs();
        }
        return out.find("Press Any Key To Continue......") != std::string::npos &&
               NowMs() - quietSince > 500;
    });
    c.Screen = out;
    if (write(master, "x", 1) != 1) Fail("cannot type the key");
    ReadUntil(master, out, deadline, [] { return false; });
    c.Whole = out;
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    c.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

// ------------------------------------------------------------ rendering

// The terminal numbers colours in ANSI order (red before blue), the DOS
// attribute in IBM order (blue before red).
int AnsiToDos(int index)
{
    static const int Order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Order[index & 7] | (index & 8);
}

struct Cell {
    uint32_t Ch;
    uint8_t Attr;  // DOS attribute: foreground 0-3, background 4-6, blink 7
};

struct Screen {
    Cell Cells[Rows][Cols];
};

struct Renderer {
    Screen S;
    int Row = 0, Col = 0;
    bool Pending = false;  // a character in the last column waits to wrap
    bool AutoWrap = true;
    int Fg = -1, Bg = -1;  // -1: the terminal's default (light grey on black)
    bool Bold = false, Blink = false;

    Renderer() { Erase(0, CellCount); }

    uint8_t Attr() const
    {
        int fg = Fg < 0 ? 7 : AnsiToDos(Fg);
        if (Bold && fg < 8) fg += 8;
        int bg = Bg < 0 ? 0 : AnsiToDos(Bg) & 7;
        return uint8_t(fg | (bg << 4) | (Blink ? 0x80 : 0));
    }

    // Erased cells take the pen's colours, as the tests' terminal (libvterm)
    // erases them.
    void Erase(int from, int to)
    {
        uint8_t attr = Attr();
        for (int i = from; i < to; ++i) S.Cells[i / Cols][i % Cols] = {' ', attr};
    }

    void LineFeed()
    {
        if (Row < Rows - 1) {
            ++Row;
            return;
        }
        for (int r = 1; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) S.Cells[r - 1][c] = S.Cells[r][c];
        Erase((Rows - 1) * Cols, CellCount);
    }

    void Put(uint32_t ch)
    {
        if (Pending && AutoWrap) {
            Col = 0;
            LineFeed();
        }
        Pending = false;
        S.Cells[Row][Col] = {ch, Attr()};
        if (Col < Cols - 1) ++Col;
        else Pending = true;
    }

    void Sgr(const std::vector<int>& params)
    {
        std::vector<int> p = params.empty() ? std::vector<int>{0} : params;
        for (int v : p) {
            if (v == 0) Fg = Bg = -1, Bold = Blink = false;
            else if (v == 1) Bold = true;
            else if (v == 22) Bold = false;
            else if (v == 5) Blink = true;
            else if (v == 25) Blink = false;
            else if (v >= 30 && v <= 37) Fg = v - 30;
            else if (v == 39) Fg = -1;
            else if (v >= 40 && v <= 47) Bg = v - 40;
            else if (v == 49) Bg = -1;
            else if (v >= 90 && v <= 97) Fg = v - 90 + 8;
            else if (v >= 100 && v <= 107) Bg = v - 100;
            else Fail("unknown SGR parameter " + std::to_string(v));
        }
    }

    // Returns the bytes used by the sequence that starts at `at` (ESC).
    size_t Escape(const std::string& s, size_t at)
    {
        if (at + 1 >= s.size() || s[at + 1] != '[') Fail("an escape that is not CSI");
        size_t i = at + 2;
        bool priv = i < s.size() && s[i] == '?';
        if (priv) ++i;
        std::vector<int> params;
        std::string number;
        for (; i < s.size(); ++i) {
            char c = s[i];
            if (c >= '0' && c <= '9') number += c;
            else if (c == ';') {
                params.push_back(number.empty() ? 0 : std::stoi(number));
                number.clear();
            } else break;
        }
        if (i >= s.size()) Fail("an unfinished escape sequence");
        if (!number.empty() || !params.empty()) params.push_back(number.empty() ? 0 : std::stoi(number));
        char final = s[i];
        int n = params.empty() ? 0 : params[0];
        if (priv) {
            if ((final == 'h' || final == 'l') && n == 7) AutoWrap = final == 'h';
            else if (!((final == 'h' || final == 'l') && n == 25)) Fail("unknown private mode");
        } else if (final == 'm') {
            Sgr(params);
        } else if (final == 'J') {
            if (n == 2) Erase(0, CellCount);
            else if (n == 0) Erase(Row * Cols + Col, CellCount);
            else Fail("unknown erase");
            Pending = false;
        } else if (final == 'K') {
            if (n != 0) Fail("unknown line erase");
            Erase(Row * Cols + Col, Row * Cols + Cols);
            Pending = false;
        } else if (final == 'H' || final == 'f') {
            Row = std::min(Rows, std::max(1, n)) - 1;
            Col = std::min(Cols, std::max(1, params.size() > 1 ? params[1] : 1)) - 1;
            Pending = false;
        } else if (final == 'C') {
            Col = std::min(Cols - 1, Col + std::max(1, n));
            Pending = false;
        } else if (final == 'G') {
            Col = std::min(Cols, std::max(1, n)) - 1;
            Pending = false;
        } else {
            Fail(std::string("unknown sequence ending in ") + final);
        }
        return i + 1 - at;
    }

    void Feed(const std::string& s)
    {
        for (size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == 0x1b) {
                i += Escape(s, i);
            } else if (c == '\r') {
                Col = 0, Pending = false, ++i;
            } else if (c == '\n') {
                LineFeed(), Pending = false, ++i;
            } else if (c == 8) {
                if (Col > 0) --Col;
                Pending = false, ++i;
            } else if (c == 7) {
                ++i;
            } else if (c < 0x20 || c == 0x7f) {
                Fail("a control byte " + std::to_string(c));
            } else {
                size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
                if (n == 0 || i + n > s.size()) Fail("not UTF-8");
                uint32_t cp = n == 1 ? c : c & (0x7f >> n);
                for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
                Put(cp);
                i += n;
            }
        }
    }
};

Screen Render(const std::string& bytes)
{
    Renderer r;
    r.Feed(bytes);
    return r.S;
}

// ------------------------------------------------------------ the fewest bytes

// A pen: foreground 0-15 in ANSI order (8-15 set by 90-97), bold, background
// 0-7, blink. The terminal's default colours show as index 7 on 0 and are
// taken as those.
const int PenCount = 16 * 2 * 8 * 2;
int PenFg(int s) { return s & 15; }
bool PenBold(int s) { return (s >> 4) & 1; }
int PenBg(int s) { return (s >> 5) & 7; }
bool PenBlink(int s) { return (s >> 8) & 1; }
const int ResetPen = 7;

uint8_t PenAttr(int s)
{
    int fg = AnsiToDos(PenFg(s));
    if (PenBold(s) && fg < 8) fg += 8;
    return uint8_t(fg | (AnsiToDos(PenBg(s)) << 4) | (PenBlink(s) ? 0x80 : 0));
}

// The text of an SGR sequence from pen `from` to pen `to` (empty when they
// are the same): the changed parameters alone, or 0 and every non-default
// one, whichever is shorter.
std::string SgrText(int from, int to)
{
    if (from == to) return "";
    auto changes = [](int a, int b, std::vector<std::string>& out) {
        if (PenFg(a) != PenFg(b))
            out.push_back(PenFg(b) < 8 ? "3" + std::to_string(PenFg(b)) : "9" + std::to_string(PenFg(b) - 8));
        if (PenBold(a) != PenBold(b)) out.push_back(PenBold(b) ? "1" : "22");
        if (PenBg(a) != PenBg(b)) out.push_back("4" + std::to_string(PenBg(b)));
        if (PenBlink(a) != PenBlink(b)) out.push_back(PenBlink(b) ? "5" : "25");
    };
    auto text = [](const std::vector<std::string>& params) {
        std::string t = "\x1b[";
        for (size_t i = 0; i < params.size(); ++i) t += (i > 0 ? ";" : "") + params[i];
        return t + "m";
    };
    std::vector<std::string> keep, reset = {"0"};
    changes(from, to, keep);
    changes(ResetPen, to, reset);
    std::string a = text(keep), b = text(reset);
    return b.size() < a.size() ? b : a;
}

std::vector<uint8_t> SgrCosts()
{
    std::vector<uint8_t> cost(size_t(PenCount) * PenCount);
    for (int a = 0; a < PenCount; ++a)
        for (int b = 0; b < PenCount; ++b) cost[size_t(a) * PenCount + b] = uint8_t(SgrText(a, b).size());
    return cost;
}

std::string Csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

// ESC[r;cH, with the parameters that are 1 left out where that is allowed.
std::string PositionText(int row, int col)
{
    if (col == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The shortest cursor move from physical (row, col) forward to cell
// (toRow, toCol), writing nothing: CUP, or LF / CUD down and then CUF, CR,
// CR and CUF, or CHA across.
std::string MoveText(int row, int col, int toRow, int toCol)
{
    std::string best = PositionText(toRow, toCol);
    const int down = toRow - row;
    std::string vertical = down == 0 ? "" : std::string(size_t(down), '\n');
    if (down > 0 && Csi(down, 'B').size() < vertical.size()) vertical = Csi(down, 'B');
    std::vector<std::string> across;
    if (toCol == col) across.push_back("");
    if (toCol > col) across.push_back(Csi(toCol - col, 'C'));
    across.push_back("\r" + (toCol > 0 ? Csi(toCol, 'C') : std::string()));
    across.push_back(Csi(toCol + 1, 'G'));
    for (const std::string& a : across)
        if (vertical.size() + a.size() < best.size()) best = vertical + a;
    return best;
}

std::string Utf8(uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// What the fewest bytes may use and must keep.
struct Rules {
    bool BrightColours;        // SGR 90-97 besides bold for bright foregrounds
    bool SpaceForegroundFree;  // a space's foreground does not count
};

// Whether a cell painted in `attr` looks like `wanted`.
bool Matches(const Cell& wanted, uint8_t attr, const Rules& rules)
{
    if (wanted.Attr == attr) return true;
    return rules.SpaceForegroundFree && wanted.Ch == ' ' && (wanted.Attr & 0x70) == (attr & 0x70);
}

bool Allowed(int pen, const Rules& rules) { return rules.BrightColours || PenFg(pen) < 8; }

// The fewest bytes that paint `screen` from a terminal in its default
// colours whose screen content and cursor place are unknown. Returns the
// bytes themselves; the caller renders them to check that they paint it.
std::string FewestBytes(const Screen& screen, const Rules& rules)
{
    static const std::vector<uint8_t> sgr = SgrCosts();
    const uint32_t inf = 0xFFFFFFFFu;
    auto cellAt = [&](int pos) -> const Cell& { return screen.Cells[pos / Cols][pos % Cols]; };

    // The colours to erase with (erased cells take the pen's): the default
    // ones, or the commonest among the spaces.
    int counts[256] = {};
    for (int i = 0; i < CellCount; ++i)
        if (cellAt(i).Ch == ' ') ++counts[cellAt(i).Attr];
    const uint8_t common = uint8_t(std::max_element(counts, counts + 256) - counts);
    std::vector<uint8_t> erasures = {0x07};
    if (common != 0x07) erasures.push_back(common);

    std::string best;
    bool haveBest = false;
    for (uint8_t erased : erasures) {
        int erasePen = -1;
        for (int t = 0; t < PenCount; ++t)
            if (Allowed(t, rules) && PenAttr(t) == erased && (erasePen < 0 || sgr[size_t(ResetPen) * PenCount + t] <
                                                             sgr[size_t(ResetPen) * PenCount + erasePen]))
                erasePen = t;
        std::vector<bool> blank(CellCount);
        for (int i = 0; i < CellCount; ++i) blank[i] = cellAt(i).Ch == ' ' && Matches(cellAt(i), erased, rules);
        std::vector<int> nextWritten(CellCount + 1, CellCount);
        for (int i = CellCount - 1; i >= 0; --i) nextWritten[i] = blank[i] ? nextWritten[i + 1] : i;

        // State (position, pending, pen); pending: the cursor still stands
        // in column 80 of the row above `position`, waiting to wrap.
        const size_t states = size_t(CellCount + 1) * 2 * PenCount;
        auto index = [&](int pos, int pending, int pen) { return (size_t(pos) * 2 + pending) * PenCount + pen; };
        std::vector<uint32_t> cost(states, inf);
        std::vector<uint32_t> from(states, inf);  // the state before; inf: the start
        std::vector<bool> byMove(states, false);   // reached by a cursor move, not a write
        const std::string prologue = SgrText(ResetPen, erasePen) + "\x1b[2J";
        for (int q = 0; q <= nextWritten[0] && q < CellCount; ++q)
            cost[index(q, 0, erasePen)] = uint32_t(prologue.size() + PositionText(q / Cols, q % Cols).size());
        uint32_t doneCost = inf;
        uint32_t doneFrom = inf;  // the state that ends it; inf: the prologue alone
        if (nextWritten[0] == CellCount) doneCost = uint32_t(prologue.size());
        auto relax = [&](size_t to, uint32_t c, size_t at, bool moved) {
            if (c < cost[to]) cost[to] = c, from[to] = uint32_t(at), byMove[to] = moved;
        };

        for (int pos = 0; pos < CellCount; ++pos) {
            std::vector<int> targets;
            for (int t = 0; t < PenCount; ++t)
                if (Allowed(t, rules) && Matches(cellAt(pos), PenAttr(t), rules)) targets.push_back(t);
            const uint32_t glyph = uint32_t(Utf8(cellAt(pos).Ch).size());
            const int nextPending = pos % Cols == Cols - 1 ? 1 : 0;
            const int q = nextWritten[pos];
            for (int pending = 0; pending < 2; ++pending) {
                uint32_t move = 0;
                if (blank[pos] && q < CellCount) {
                    const int row = pending ? pos / Cols - 1 : pos / Cols;
                    const int col = pending ? Cols - 1 : pos % Cols;
                    move = uint32_t(MoveText(row, col, q / Cols, q % Cols).size());
                }
                for (int pen = 0; pen < PenCount; ++pen) {
                    const size_t at = index(pos, pending, pen);
                    if (cost[at] == inf) continue;
                    for (int t : targets) relax(index(pos + 1, nextPending, t), cost[at] + glyph + sgr[size_t(pen) * PenCount + t], at, false);
                    if (!blank[pos]) continue;
                    if (q == CellCount) {
                        if (cost[at] < doneCost) doneCost = cost[at], doneFrom = uint32_t(at);
                    } else {
                        relax(index(q, 0, pen), cost[at] + move, at, true);
                    }
                }
            }
        }
        for (int pending = 0; pending < 2; ++pending)
            for (int pen = 0; pen < PenCount; ++pen) {
                const size_t at = index(CellCount, pending, pen);
                if (cost[at] < doneCost) doneCost = cost[at], doneFrom = uint32_t(at);
            }

        // Back from the end to the start, then the bytes forward.
        std::vector<size_t> path;
        for (uint32_t at = doneFrom; at != inf; at = from[at]) path.push_back(at);
        std::reverse(path.begin(), path.end());
        std::string bytes = prologue;
        for (size_t i = 0; i < path.size(); ++i) {
            const int pos = int(path[i] / (2 * PenCount));
            const int pen = int(path[i] % PenCount);
            if (i == 0) {
                bytes += PositionText(pos / Cols, pos % Cols);
                continue;
            }
            const int prevPos = int(path[i - 1] / (2 * PenCount));
            const int prevPending = int(path[i - 1] / PenCount % 2);
            const int prevPen = int(path[i - 1] % PenCount);
            if (!byMove[path[i]]) {
                bytes += SgrText(prevPen, pen) + Utf8(cellAt(prevPos).Ch);
            } else {
                const int row = prevPending ? prevPos / Cols - 1 : prevPos / Cols;
                const int col = prevPending ? Cols - 1 : prevPos % Cols;
                bytes += MoveText(row, col, pos / Cols, pos % Cols);
            }
        }
        if (bytes.size() != doneCost) Fail("the fewest bytes do not add up");
        if (!haveBest || bytes.size() < best.size()) best = bytes, haveBest = true;
    }
    return best;
}

// Paints `bytes` over a screen of junk with the cursor somewhere in the
// middle, and checks that the result looks like `wanted`.
void CheckPaints(const std::string& bytes, const Screen& wanted, const Rules& rules)
{
    Renderer r;
    for (int i = 0; i < CellCount; ++i) r.S.Cells[i / Cols][i % Cols] = {'#', 0x4E};
    r.Row = 12;
    r.Col = 40;
    r.Feed(bytes);
    for (int i = 0; i < CellCount; ++i) {
        const Cell& got = r.S.Cells[i / Cols][i % Cols];
        const Cell& want = wanted.Cells[i / Cols][i % Cols];
        if (got.Ch != want.Ch || !Matches(want, got.Attr, rules))
            Fail("the fewest bytes paint cell " + std::to_string(i / Cols) + "," + std::to_string(i % Cols) +
                 " wrong");
    }
}

// ------------------------------------------------------------ report

struct Kinds {
    size_t Sequences = 0, SequenceBytes = 0, GlyphBytes = 0, LineBytes = 0;
};

Kinds Classify(const std::string& s)
{
    Kinds k;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b) {
            size_t j = i + 2;
            while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
            ++k.Sequences;
            k.SequenceBytes += j + 1 - i;
            i = j + 1;
        } else if (c == '\r' || c == '\n') {
            ++k.LineBytes, ++i;
        } else {
            ++k.GlyphBytes, ++i;
        }
    }
    return k;
}

void Report(const char* what, const std::string& bytes)
{
    const Screen screen = Render(bytes);
    const Kinds k = Classify(bytes);
    printf("%s\n", what);
    printf("  door sent                                        %5zu bytes (%zu in %zu escape sequences, %zu in glyphs, %zu CR/LF)\n",
           bytes.size(), k.SequenceBytes, k.Sequences, k.GlyphBytes, k.LineBytes);
    struct Figure {
        const char* Name;
        Rules R;
    };
    const Figure figures[] = {
        {"fewest, exact colours, bright as bold", {false, false}},
        {"fewest, bright as bold, spaces' foreground free", {false, true}},
        {"fewest, 90-97 and spaces' foreground free", {true, true}},
    };
    for (const Figure& f : figures) {
        const std::string fewest = FewestBytes(screen, f.R);
        CheckPaints(fewest, screen, f.R);
        printf("  %-48s %5zu bytes   door/fewest %.3f\n", f.Name, fewest.size(),
               double(bytes.size()) / double(fewest.size()));
    }
}

void PrintDump(const Screen& screen)
{
    for (int r = 0; r < Rows; ++r) {
        std::string line;
        for (int c = 0; c < Cols; ++c) line += Utf8(screen.Cells[r][c].Ch);
        printf("%s\n", line.c_str());
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) printf("%02X", screen.Cells[r][c].Attr);
        printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string door, mkbbs;
    if (argc == 3 && (strcmp(argv[1], "--dump") == 0 || strcmp(argv[1], "--raw") == 0)) {
        FILE* f = fopen(argv[2], "rb");
        if (f == nullptr) Fail(std::string("cannot read ") + argv[2]);
        std::string bytes;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        fclose(f);
        if (argv[1][2] == 'd') PrintDump(Render(bytes));
        else Report(argv[2], bytes);
        return 0;
    }
    if (argc == 3) {
        door = argv[1];
        mkbbs = argv[2];
    } else if (argc == 1) {
        if (BuildDir().empty()) Fail("cannot find this program's directory");
        door = BuildDir() + "/nodeglass";
        mkbbs = BuildDir() + "/mkbbs";
    } else {
        fprintf(stderr, "usage: wire_bytes [NODEGLASS MKBBS] | --raw FILE | --dump FILE\n");
        return 2;
    }
    char dir[] = "/tmp/ngwire-XXXXXX";
    if (mkdtemp(dir) == nullptr) Fail("mkdtemp failed");
    RunTool(mkbbs, dir);
    Capture c = RunDoor(door, dir);
    std::filesystem::remove_all(dir);
    if (c.ExitCode != 0) Fail("the door ended with " + std::to_string(c.ExitCode));

    printf("Bytes the door sends for the demo BBS's screen, against the fewest that paint it\n");
    Report("screen, up to the key prompt:", c.Screen);
    Report("screen with the countdown, to the end of the run:", c.Whole);
    return 0;
}
