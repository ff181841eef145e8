// The colour sequences: right and as short as any sequence can be.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/posix/Sgr.h"

namespace {

std::string Sgr(const Pen& from, const Pen& to)
{
    char out[SgrMax];
    size_t n = BuildSgr(from, to, out);
    return std::string(out, n);
}

// The terminal's default colour, after SGR 0, 39 or 49: none of the eight,
// and not what the terminal had at the start either.
const int8_t Default = -2;

// What a terminal makes of one SGR parameter.
Pen Apply(Pen pen, int param)
{
    if (param == 0) return {Default, Default, 0, 0};
    if (param == 1) pen.Bold = 1;
    if (param == 22) pen.Bold = 0;
    if (param == 5) pen.Blink = 1;
    if (param == 25) pen.Blink = 0;
    if (param >= 30 && param <= 37) pen.Fg = int8_t(param - 30);
    if (param == 39) pen.Fg = Default;
    if (param >= 40 && param <= 47) pen.Bg = int8_t(param - 40);
    if (param == 49) pen.Bg = Default;
    return pen;
}

// Runs a sequence on `pen`; false when it is not one well-formed SGR.
bool RunSgr(const std::string& seq, Pen& pen)
{
    if (seq.size() < 4 || seq.compare(0, 2, "\x1b[") != 0 || seq.back() != 'm') return false;
    std::string params = seq.substr(2, seq.size() - 3);
    size_t at = 0;
    while (at <= params.size()) {
        size_t end = params.find(';', at);
        if (end == std::string::npos) end = params.size();
        if (end == at) return false;  // no empty parameters
        int value = 0;
        for (size_t i = at; i < end; ++i) {
            if (params[i] < '0' || params[i] > '9') return false;
            value = value * 10 + (params[i] - '0');
        }
        pen = Apply(pen, value);
        at = end + 1;
    }
    return true;
}

const std::vector<int> AllParams = {0, 1, 22, 5, 25, 30, 31, 32, 33, 34, 35, 36, 37, 39,
                                    40, 41, 42, 43, 44, 45, 46, 47, 49};

// Colours -2 (default) to 7, flags -1 to 1.
const size_t StateCount = 10 * 10 * 3 * 3;

size_t Index(const Pen& p)
{
    return size_t((((p.Fg + 2) * 10 + (p.Bg + 2)) * 3 + (p.Bold + 1)) * 3 + (p.Blink + 1));
}

// The pens a door can ask for or leave behind: no "default" in them.
std::vector<Pen> DoorPens()
{
    std::vector<Pen> pens;
    for (int fg = -1; fg < 8; ++fg)
        for (int bg = -1; bg < 8; ++bg)
            for (int bold = -1; bold < 2; ++bold)
                for (int blink = -1; blink < 2; ++blink)
                    pens.push_back({int8_t(fg), int8_t(bg), int8_t(bold), int8_t(blink)});
    return pens;
}

// The fewest bytes of parameters (each with one separator) from `from` to
// every state: shortest paths, by buckets of cost.
std::vector<size_t> Costs(const Pen& from, size_t unreachable)
{
    std::vector<size_t> cost(StateCount, unreachable);
    std::vector<Pen> at(StateCount);
    std::vector<std::vector<Pen>> bucket(64);
    cost[Index(from)] = 0;
    bucket[0].push_back(from);
    for (size_t c = 0; c < bucket.size(); ++c) {
        for (size_t k = 0; k < bucket[c].size(); ++k) {
            Pen p = bucket[c][k];
            if (cost[Index(p)] != c) continue;
            for (int param : AllParams) {
                Pen next = Apply(p, param);
                size_t step = (param >= 10 ? 2 : 1) + 1;
                if (c + step < cost[Index(next)] && c + step < bucket.size()) {
                    cost[Index(next)] = c + step;
                    bucket[c + step].push_back(next);
                }
            }
        }
    }
    return cost;
}

}  // namespace

TEST(Sgr, DosColoursInAnsiOrderBrightAsBold)
{
    struct Case {
        int8_t Fg;
        bool Blink;
        int8_t Bg;
        Pen Expected;
    };
    const Case cases[] = {
        {1, false, 4, {4, 1, 0, 0}},    // blue on red
        {4, false, 1, {1, 4, 0, 0}},    // red on blue
        {6, false, 3, {3, 6, 0, 0}},    // brown on cyan
        {14, false, -1, {3, -1, 1, 0}}, // yellow: bold brown, background kept
        {9, true, 0, {4, 0, 1, 1}},     // blinking light blue on black
        {-1, false, 2, {-1, 2, -1, -1}},
        {-1, false, -1, StartPen},
    };
    for (const Case& c : cases) {
        Pen p = PenFor(c.Fg, c.Blink, c.Bg);
        EXPECT_TRUE(SamePen(p, c.Expected)) << int(c.Fg) << " on " << int(c.Bg);
    }
}

TEST(Sgr, Examples)
{
    const Pen yellow = PenFor(14, false, -1);
    const Pen brown = PenFor(6, false, -1);
    const Pen white = PenFor(15, false, -1);
    const Pen cyan = PenFor(3, false, -1);
    const Pen whiteOnBlue = PenFor(15, false, 1);
    const Pen brownOnBlue = PenFor(6, false, 1);
    const Pen grey = PenFor(7, false, -1);
    const Pen greyOnBlack = PenFor(7, false, 0);
    struct Case {
        Pen From, To;
        const char* Expected;
    };
    const Case cases[] = {
        {StartPen, yellow, "\x1b[1;25;33m"},       // nothing known at the start
        {StartPen, grey, "\x1b[22;25;37m"},
        {yellow, yellow, ""},                       // no change, no bytes
        {yellow, brown, "\x1b[22m"},               // 22 keeps the colour
        {white, cyan, "\x1b[22;36m"},              // no reset: the background stays the terminal's
        {PenFor(15, true, 0), PenFor(3, false, 0), "\x1b[0;36;40m"},  // a reset is shorter than 22;25;36
        {whiteOnBlue, brownOnBlue, "\x1b[22;33m"}, // 22 is shorter than 0;33;44
        {grey, greyOnBlack, "\x1b[40m"},
        {StartPen, PenFor(12, true, -1), "\x1b[1;5;31m"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sgr(c.From, c.To), c.Expected);
}

// Every change between the pens a door has and asks for: the sequence
// reaches the target, and no sequence of SGR parameters reaches it in fewer
// bytes. A target that keeps something the pen no longer has cannot be
// reached at all; the door never asks for one.
TEST(Sgr, EveryChangeIsCorrectAndShortest)
{
    const std::vector<Pen> pens = DoorPens();
    const size_t unreachable = 1000;
    size_t checked = 0;
    for (const Pen& from : pens) {
        std::vector<size_t> cost = Costs(from, unreachable);
        for (const Pen& to : pens) {
            if (cost[Index(to)] == unreachable) continue;
            std::string seq = Sgr(from, to);
            ++checked;
            if (SamePen(from, to)) {
                ASSERT_EQ(seq, "");
                continue;
            }
            Pen reached = from;
            ASSERT_TRUE(RunSgr(seq, reached)) << seq;
            ASSERT_TRUE(SamePen(reached, to)) << seq;
            // The cost counts one separator too many; ESC [ and m add three.
            ASSERT_EQ(seq.size(), cost[Index(to)] - 1 + 3) << seq;
        }
    }
    EXPECT_GT(checked, pens.size() * 100);
}
