// The shortest SGR sequence between two pens.
//
// A sequence without SGR 0 must name each attribute that differs, with the
// one parameter that sets it to the wanted value; a sequence with SGR 0
// needs only the one 0, first, and then each attribute that the reset left
// other than wanted. So the shorter of those two candidates is the shortest
// sequence there is. Empty parameters standing for 0 are not used: not
// every terminal reads them.
#include "platform/posix/Sgr.h"

namespace {

// DOS numbers its colours blue 1, green 2, red 4; ANSI red 1, green 2, blue 4.
const int8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Params {
    char Text[SgrMax];
    size_t Len;
};

void Add(Params& p, int value)
{
    if (p.Len > 0) p.Text[p.Len++] = ';';
    if (value >= 10) p.Text[p.Len++] = char('0' + value / 10);
    p.Text[p.Len++] = char('0' + value % 10);
}

// The parameters that set each attribute where `from` differs from `to`.
// An attribute that `to` wants as the terminal had it cannot be brought
// back once changed; it is left as it is.
void AddChanges(Params& p, const Pen& from, const Pen& to)
{
    if (from.Bold != to.Bold && to.Bold >= 0) Add(p, to.Bold != 0 ? 1 : 22);
    if (from.Blink != to.Blink && to.Blink >= 0) Add(p, to.Blink != 0 ? 5 : 25);
    if (from.Fg != to.Fg && to.Fg >= 0) Add(p, 30 + to.Fg);
    if (from.Bg != to.Bg && to.Bg >= 0) Add(p, 40 + to.Bg);
}

bool KeepsAnything(const Pen& p) { return p.Fg < 0 || p.Bg < 0 || p.Bold < 0 || p.Blink < 0; }

}  // namespace

Pen PenFor(int8_t fg, bool blink, int8_t bg)
{
    Pen pen = StartPen;
    if (fg >= 0) {
        pen.Fg = AnsiColour[fg & 7];
        pen.Bold = fg >= 8 ? 1 : 0;
        pen.Blink = blink ? 1 : 0;
    }
    if (bg >= 0) pen.Bg = AnsiColour[bg & 7];
    return pen;
}

size_t BuildSgr(const Pen& from, const Pen& to, char* out)
{
    if (SamePen(from, to)) return 0;
    Params best = {};
    AddChanges(best, from, to);
    if (!KeepsAnything(to)) {
        // After SGR 0: normal intensity, no blink, the terminal's default
        // colours, which are none of the eight.
        Params reset = {};
        Add(reset, 0);
        if (to.Bold != 0) Add(reset, 1);
        if (to.Blink != 0) Add(reset, 5);
        Add(reset, 30 + to.Fg);
        Add(reset, 40 + to.Bg);
        if (reset.Len < best.Len) best = reset;
    }
    if (best.Len == 0) return 0;

    size_t n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    for (size_t i = 0; i < best.Len; ++i) out[n++] = best.Text[i];
    out[n++] = 'm';
    return n;
}
