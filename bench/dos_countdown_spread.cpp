// The DOS door's countdown (21 delays of 800 ms, platform/dos/Timing.cpp)
// on the fake machine, by each kind of timer chip: an 8254 that answers the
// read-back in mode 3 and in mode 2, chips without the read-back (an 8253
// in mode 2 and in mode 3, an emulator whose reads do not move the byte
// pointer), and the 8254 under a BIOS without the event wait. For each, over
// countdowns started at every millisecond of a tick, and again across
// midnight: each step's least and greatest length, the whole run's, and the
// waits a step went through (halts, and the event wait's armed time, which
// an emulator serves on a periodic interrupt of about 1 kHz).
//
//   dos_countdown_spread [READ_US]   a clock reading's time (default 20 us)
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include "platform/dos/Timing.h"
#include "platform/fake/FakePlatform.h"

namespace {

const uint32_t TicksPerDay = 0x1800B0;
const double PeriodsPerMs = 1193.182;

struct ChipRun {
    const char* What;
    fake::TimerChip Chip;
    bool RefuseEventWait;
};

const ChipRun Runs[] = {
    {"8254, mode 3 (read-back)", {3, true, true}, false},
    {"8254, mode 2 (read-back)", {2, true, true}, false},
    {"8253, mode 2 (no read-back)", {2, false, true}, false},
    {"emulator, mode 2 (no read-back, reads not toggled)", {2, false, false}, false},
    {"8253, mode 3 (no read-back)", {3, false, true}, false},
    {"8254, mode 3, BIOS without the event wait", {3, true, true}, true},
};

}  // namespace

int main(int argc, char** argv)
{
    uint32_t readUs = argc > 1 ? uint32_t(atoi(argv[1])) : 20;
    printf("Countdown of 21 x 800 ms on the fake machine, %u us a clock reading, started at each ms of a "
           "tick and across midnight (110 runs a chip)\n\n",
           readUs);
    printf("| timer chip | step, least | step, most | run, least | run, most | halts a step | event wait a step |\n"
           "|---|---|---|---|---|---|---|\n");
    for (const ChipRun& c : Runs) {
        double stepLeast = 1e9, stepMost = 0, runLeast = 1e9, runMost = 0;
        double halts = 0, eventPeriods = 0;
        int runs = 0;
        for (uint32_t offset = 0; offset < 55; ++offset) {
            for (bool midnight : {false, true}) {
                fake::Reset();
                fake::SetTimerChip(c.Chip);
                fake::RefuseEventWait(c.RefuseEventWait);
                fake::SetReadStep(readUs);
                fake::SetReleaseStep(readUs);
                fake::SetTicks(midnight ? TicksPerDay - 5 : 1000);
                Delay(uint16_t(offset));  // the fake's own: the clock moves on
                StartWaits(0);
                fake::ClearCalls();
                uint64_t begin = fake::ElapsedMicros();
                uint64_t from = begin;
                for (int n = 0; n < 21; ++n) {
                    DelayByClock(800);
                    uint64_t to = fake::ElapsedMicros();
                    double ms = double(to - from) / 1000.0;
                    stepLeast = std::min(stepLeast, ms);
                    stepMost = std::max(stepMost, ms);
                    from = to;
                }
                double total = double(from - begin) / 1000.0;
                runLeast = std::min(runLeast, total);
                runMost = std::max(runMost, total);
                for (const std::string& line : fake::Calls()) {
                    if (line == "hlt") halts += 1;
                    if (line.rfind("event ", 0) == 0 && !c.RefuseEventWait) eventPeriods += std::stod(line.substr(6));
                }
                ++runs;
            }
        }
        double steps = 21.0 * runs;
        printf("| %s | %.1f ms | %.1f ms | %.3f s | %.3f s | %.1f | %.1f ms |\n", c.What, stepLeast, stepMost,
               runLeast / 1000.0, runMost / 1000.0, halts / steps, eventPeriods / steps / PeriodsPerMs);
    }
    return 0;
}
