// The status screen's row of today's date and the clock, checked against the
// host's local time taken before and after the run, for every way the tests
// run the door (a terminal, DOSBox, FreeDOS).
#pragma once
#include <string>
#include <vector>

#include "harness/Terminal.h"

namespace e2e {

struct LocalNow {
    int Year, Month, Day, WeekDay;
    int Seconds;  // since local midnight
};

// The door's own clock: time() reads a coarser copy of it that may still
// show the second before, so a screen painted after the second turned could
// seem to come from the future.
LocalNow Now();

// Checks row `row` (its 80 characters) for the format of the date and time,
// a date of before or after, and a time between them within `slackSeconds`;
// gives the masks of its changing cells for the golden comparison.
std::vector<Mask> CheckTodayRow(const std::string& text, int row, const LocalNow& before, const LocalNow& after,
                                int slackSeconds);

}  // namespace e2e
