// What the DOS door's tests check on every DOS they run it on (DOSBox,
// FreeDOS): the rows of a screen dump, the cells that change from run to
// run, the countdown line, and the tables of fixtures whose screens and
// ends the tiers share.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/Terminal.h"
#include "harness/Today.h"

namespace doscheck {

const int CountdownRow = 22;

std::string Padded(const std::string& text);
// Line `line` of a dump; row `row`'s characters (UTF-8) or its 160
// attribute digits.
std::string DumpLine(const std::string& dump, int line);
std::string RowText(const std::string& dump, int row);
std::string RowAttrs(const std::string& dump, int row);

using e2e::LocalNow;
using e2e::Now;

// The cells that change from run to run, checked for their format and
// against the host's clock (both DOSes take their date and time from the
// host's local time), and masked for the golden comparison; the three
// drive figures are checked for their format and against each other.
std::vector<e2e::Mask> CheckVariableCells(const std::string& dump, const LocalNow& before, const LocalNow& after);

// The countdown line after a normal end, in its three colours.
void ExpectCountdown(const std::string& dump, int row = CountdownRow);

// A golden screen of the terminal tests and the fixture it comes from.
struct GoldenCase {
    const char* Name;
    std::vector<std::string> Args;
    int CountdownRow = 22;  // the line below the screen's last separator line
};
inline std::ostream& operator<<(std::ostream& out, const GoldenCase& c) { return out << c.Name; }
const std::vector<GoldenCase>& GoldenCases();

// A run of the door on fixture `c` ended on its golden screen: every cell
// but the variable ones and the countdown's row as the golden dump holds
// them, the countdown line, the cursor after it. `before` and `after` are
// the host's clock around the run.
void ExpectGoldenScreen(const GoldenCase& c, const std::string& dump, int cursorRow, int cursorCol,
                        const LocalNow& before, const LocalNow& after);

// An end before the screen: the fixture, the exit code and the lines the
// door writes.
struct EarlyEnd {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
    std::vector<std::string> Lines;  // what the door writes, from row 1 on
    std::string Setup = "";          // a DOSBox command before the earlier output
};
inline std::ostream& operator<<(std::ostream& out, const EarlyEnd& c) { return out << c.Name; }
// The ends DOSBox and FreeDOS both give; multinode without file sharing
// and on DOS 3.20 last (their set-ups differ from DOS to DOS).
const std::vector<EarlyEnd>& EarlyEnds();

}  // namespace doscheck
