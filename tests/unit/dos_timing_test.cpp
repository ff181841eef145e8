// The DOS platform's waits (platform/dos/Timing.cpp) on the fake machine:
// the countdown's steps by every kind of timer chip, a chip that answers the
// read-back and one that does not, and how each step's end is waited out
// (halted through the ticks, the BIOS's event wait for what is left after
// the last one, the host's release under a multitasker).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/dos/Timing.h"
#include "platform/fake/FakePlatform.h"

namespace {

const double TickMs = 65536.0 * 1000.0 / 1193182.0;
const uint32_t TickPeriods = 65536;
const uint32_t TicksPerDay = 0x1800B0;

// The countdown's 21 steps of 800 ms, each step's length and the whole
// run's in virtual milliseconds, and the waits they went through.
struct Countdown {
    std::vector<double> Steps;
    double Total = 0;
    int Halts = 0;
    int EventWaits = 0;
    std::vector<uint32_t> EventPeriods;
};

// A fresh machine with `chip`, `offsetMs` after a tick's edge (or, with
// `nearMidnight`, 5 ticks before midnight), readings and releases that take
// 20 us, plain DOS unless `host` says which multitasker.
void Start(const fake::TimerChip& chip, uint32_t offsetMs, bool nearMidnight = false, uint8_t host = 0)
{
    fake::Reset();
    fake::SetTimerChip(chip);
    fake::SetReadStep(20);
    fake::SetReleaseStep(20);
    fake::SetTicks(nearMidnight ? TicksPerDay - 5 : 1000);
    Delay(uint16_t(offsetMs));  // the fake's own: the clock moves on
    StartWaits(host);
    fake::ClearCalls();
}

Countdown RunCountdown()
{
    Countdown c;
    uint64_t begin = fake::ElapsedMicros();
    uint64_t from = begin;
    for (int n = 20; n >= 0; --n) {
        DelayByClock(800);
        uint64_t to = fake::ElapsedMicros();
        c.Steps.push_back(double(to - from) / 1000.0);
        from = to;
    }
    c.Total = double(from - begin) / 1000.0;
    for (const std::string& line : fake::Calls()) {
        if (line == "hlt") ++c.Halts;
        if (line.rfind("event ", 0) == 0) {
            ++c.EventWaits;
            c.EventPeriods.push_back(uint32_t(std::stoul(line.substr(6))));
        }
    }
    return c;
}

struct ChipCase {
    const char* What;
    fake::TimerChip Chip;
    bool PositionKnown;  // by the read-back or the count latched alone
};

const ChipCase ChipCases[] = {
    {"8254, mode 3", {3, true, true}, true},
    {"8254, mode 2", {2, true, true}, true},
    {"8253, mode 2: the count latched alone", {2, false, true}, true},
    {"emulator, mode 2, reads not toggled: the count latched alone", {2, false, false}, true},
    {"8253, mode 3: the tick count", {3, false, true}, false},
};

// Where the chip gives the position, each step lasts 800 ms and at most a
// millisecond and a half more (the last reading, the event wait's periodic
// interrupt), the first included, on a chip without the read-back as on one
// with it; each ends in the event wait. By the tick count alone each step
// ends on a tick's edge within a tick of 800 ms, with no event wait, and the
// run stays within a tick of 16.8 s: the steps' roundings do not add up. Any
// phase of the tick at the start, and across midnight.
TEST(DosTiming, CountdownStepsAsEvenWithoutTheReadBack)
{
    for (const ChipCase& c : ChipCases) {
        double least = c.PositionKnown ? 800.0 : 800.0 - TickMs;
        double most = c.PositionKnown ? 801.5 : 800.0 + TickMs;
        for (uint32_t offset = 0; offset < 55; offset += 3) {
            for (bool midnight : {false, true}) {
                SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(offset) + " ms after an edge" +
                             (midnight ? ", 5 ticks before midnight" : ""));
                Start(c.Chip, offset, midnight);
                Countdown r = RunCountdown();
                for (size_t i = 0; i < r.Steps.size(); ++i) {
                    EXPECT_GE(r.Steps[i], least) << "step " << i;
                    EXPECT_LE(r.Steps[i], most) << "step " << i;
                }
                if (c.PositionKnown) {
                    EXPECT_GE(r.Total, 21 * 800.0);
                    EXPECT_LE(r.Total, 21 * 801.5);
                } else {
                    EXPECT_NEAR(r.Total, 21 * 800.0, TickMs);
                }
                EXPECT_EQ(r.EventWaits, c.PositionKnown ? 21 : 0);
            }
        }
    }
}

// A chip without the read-back whose statuses passed for the first
// readings (as bytes of a running count can, by chance), found out in the
// middle of a step: that step goes on from there by the way the chip
// allows, the time so far kept, and ends within half a tick of 800 ms (the
// edge nearest its end); the later ones end within a tick of it. (An emulator's
// chip, whose reads do not move the byte pointer: on an 8253 found out this
// late the pointer may be left on the high byte.)
TEST(DosTiming, ReadBackFoundMissingInTheMiddleOfAStep)
{
    const fake::TimerChip Lost[] = {{3, false, false}, {2, false, false}};
    for (const fake::TimerChip& chip : Lost) {
        for (uint32_t offset = 0; offset < 55; offset += 2) {
            SCOPED_TRACE("mode " + std::to_string(chip.Mode) + ", " + std::to_string(offset) + " ms after an edge");
            Start({3, true, true}, offset);
            DelayByClock(800);
            // The seventh halt of the next step finds the chip changed.
            for (int i = 0; i < 6; ++i) fake::WhenCalled("hlt", [] {});
            fake::WhenCalled("hlt", [&] { fake::SetTimerChip(chip); });
            for (int step = 0; step < 3; ++step) {
                uint64_t from = fake::ElapsedMicros();
                DelayByClock(800);
                double ms = double(fake::ElapsedMicros() - from) / 1000.0;
                EXPECT_NEAR(ms, 800.0, step == 0 ? TickMs / 2 + 1 : TickMs) << "step " << step;
            }
        }
    }
}

// How a step's end is waited out, three steps of 800 ms from several phases
// of the tick: on plain DOS halted through every tick that comes at least
// half a millisecond before the end, and only what is left after the last
// one in the event wait (at most a tick and that half millisecond); a BIOS
// that refuses the event wait is asked once, the rest polled after the last
// tick; under a multitasker with a release call of its own, that call all
// through, no halt and no event wait; where the chip gives no position,
// halts to the tick's edge alone.
struct EndCase {
    const char* What;
    uint8_t Host;
    bool AnswersVmRelease;  // INT 2Fh AX = 1680h answered with AL = 00h
    bool RefuseEventWait;
    fake::TimerChip Chip;
    const char* Release;  // the call every pass gives the slice up by
    bool Halts;
    int EventWaits;  // over the three steps
};

const EndCase EndCases[] = {
    {"plain DOS", 0, false, false, {3, true, true}, "intr 28 AX=0000", true, 3},
    {"a BIOS without the event wait", 0, false, true, {3, true, true}, "intr 28 AX=0000", true, 1},
    {"a timer without the read-back", 0, false, false, {3, false, true}, "intr 28 AX=0000", true, 0},
    {"Windows standard mode: releases like plain DOS", 3, false, false, {3, true, true}, "intr 28 AX=0000", true, 3},
    {"DESQview", 2, false, false, {3, true, true}, "intr 15 AX=1000", false, 0},
    {"DoubleDOS", 1, false, false, {3, true, true}, "intr 21 AX=EE01", false, 0},
    {"Windows enhanced mode", 4, true, false, {3, true, true}, "intr 2F AX=1680", false, 0},
};

TEST(DosTiming, StepEndHaltedThroughTheTicks)
{
    for (const EndCase& c : EndCases) {
        for (uint32_t offset = 0; offset < 55; offset += 5) {
            SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(offset) + " ms after an edge");
            Start(c.Chip, offset, false, c.Host);
            fake::RefuseEventWait(c.RefuseEventWait);
            if (c.AnswersVmRelease) {
                fake::SetIntrHandler([](uint8_t number, Registers& regs) {
                    if (number == 0x2F && regs.AX == 0x1680)
                        regs.AX = 0x1600;
                    else
                        fake::DefaultIntr(number, regs);
                });
            }
            int events = 0;
            for (int step = 0; step < 3; ++step) {
                fake::ClearCalls();
                uint64_t from = fake::ElapsedMicros();
                DelayByClock(800);
                double ms = double(fake::ElapsedMicros() - from) / 1000.0;
                if (c.Chip.ReadBack) {
                    EXPECT_GE(ms, 800.0);
                    EXPECT_LE(ms, 801.5);
                } else {
                    EXPECT_NEAR(ms, 800.0, TickMs);
                }
                bool evented = false;
                int halts = 0;
                for (const std::string& line : fake::Calls()) {
                    if (line == "hlt") {
                        ++halts;
                        EXPECT_FALSE(evented) << "a halt after the event wait, step " << step;
                    } else if (line.rfind("event ", 0) == 0) {
                        EXPECT_FALSE(evented) << "a second event wait, step " << step;
                        evented = true;
                        ++events;
                        uint32_t periods = uint32_t(std::stoul(line.substr(6)));
                        EXPECT_GE(periods, 600u);
                        EXPECT_LT(periods, TickPeriods + 600);
                    } else if (line.rfind("intr ", 0) == 0 && line != "intr 2F AX=1680") {
                        EXPECT_EQ(line, c.Release);
                    }
                }
                // 800 ms are 14.56 ticks: 14 or 15 edges come in a step.
                if (c.Halts) {
                    EXPECT_GE(halts, 14) << "step " << step;
                    EXPECT_LE(halts, 15) << "step " << step;
                } else {
                    EXPECT_EQ(halts, 0) << "step " << step;
                }
                EXPECT_GT(fake::CountCalls(c.Release), 0) << "step " << step;
            }
            EXPECT_EQ(events, c.EventWaits);
        }
    }
}

}  // namespace
