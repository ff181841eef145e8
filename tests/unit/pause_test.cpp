// The pauses by each clock, on scripted readings and on the virtual clock,
// and the DOS date moved on at midnight.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/fake/FakePlatform.h"

namespace {

const double TickMicros = 65536.0 * 1e6 / 1193182.0;
const uint32_t TicksPerDay = 0x1800B0;

class PauseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        DetectMultitasker();  // plain DOS
        fake::ClearCalls();
    }
    static int Releases() { return fake::CountCalls("enable"); }
    static int DateChanges() { return fake::CountCalls("setdate"); }
};

using BiosReadings = std::vector<std::pair<uint32_t, uint8_t>>;

// Method 0: one release per pass after the first edge; the readings run out
// exactly at the end, so one pass too many shows as an extra release.
TEST_F(PauseTest, BiosClockOnScriptedReadings)
{
    const struct {
        const char* what;
        int16_t n;
        BiosReadings readings;
        int releases;
        int dateChanges;
    } cases[] = {
        {"9 ticks, one at a time", 9,
         {{500, 0}, {500, 0}, {501, 0}, {502, 0}, {503, 0}, {504, 0}, {505, 0}, {506, 0}, {507, 0},
          {508, 0}, {509, 0}, {510, 0}},
         9, 0},
        {"9 ticks in bigger steps", 9, {{500, 0}, {501, 0}, {504, 0}, {508, 0}, {510, 0}}, 3, 0},
        {"a pass that sees no tick still counts down nothing", 9,
         {{500, 0}, {501, 0}, {501, 0}, {505, 0}, {505, 0}, {510, 0}}, 4, 0},
        {"n = 0: the edge, one release, one reading", 0, {{500, 0}, {500, 0}, {501, 0}, {501, 0}}, 1, 0},
        {"n < 0 likewise", -5, {{500, 0}, {501, 0}, {501, 0}}, 1, 0},
        {"the low 16 bits wrap: the difference modulo 65536", 9,
         {{0xFFFD, 0}, {0xFFFE, 0}, {0x0001, 0}, {0x0007, 0}}, 2, 0},
        {"the count restarts at midnight with the flag: now counts from 0", 9,
         {{0x00AE, 0}, {0x00AF, 0}, {0x0002, 1}, {0x0009, 0}}, 2, 1},
        {"the flag with a count above the previous one: the difference counts", 9,
         {{0x0001, 0}, {0x0002, 0}, {0x0005, 1}, {0x0009, 0}, {0x0014, 0}}, 3, 1},
        {"the count restarts without the flag (taken by another program)", 9,
         {{0x00AE, 0}, {0x00AF, 0}, {0x0003, 0}, {0x0009, 0}}, 2, 0},
        {"the flag in the first edge wait moves the date once", 9,
         {{500, 0}, {500, 1}, {501, 0}, {510, 0}}, 1, 1},
        {"the flag on the first reading", 9, {{500, 1}, {501, 0}, {510, 0}}, 1, 1},
        {"a flag other than 1 does not move the date", 9, {{500, 2}, {501, 2}, {510, 2}}, 1, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        fake::ScriptBiosClock(c.readings);
        DelayMethod = 0;
        PauseTicks(c.n);
        EXPECT_EQ(Releases(), c.releases) << c.what;
        EXPECT_EQ(DateChanges(), c.dateChanges) << c.what;
        EXPECT_EQ(fake::Date().Day, 22 + c.dateChanges) << c.what;
    }
}

TEST_F(PauseTest, DosTimeOnScriptedHundredths)
{
    const struct {
        const char* what;
        int16_t n;
        std::vector<uint8_t> readings;
        int releases;
    } cases[] = {
        // 9 ticks are 49 hundredths: 48 leave one, the 49th ends it.
        {"9 ticks are 49 hundredths", 9, {0, 0, 1, 49, 50}, 2},
        {"steps of 20", 9, {10, 11, 31, 51, 60}, 3},
        {"the second turns over", 9, {90, 91, 99, 20, 40}, 3},
        {"a turn-over to a lower value than the start", 9, {97, 98, 47}, 1},
        {"n = 0", 0, {10, 11, 11}, 1},
        {"n = -3", -3, {10, 11, 12}, 1},
        {"n = 1 is 5 hundredths", 1, {10, 11, 15, 16}, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        fake::ScriptHundredths(c.readings);
        DelayMethod = 1;
        PauseTicks(c.n);
        EXPECT_EQ(Releases(), c.releases) << c.what;
        EXPECT_EQ(DateChanges(), 0) << c.what;
    }
}

TEST_F(PauseTest, TickCounterOnScriptedReadings)
{
    const struct {
        const char* what;
        int16_t n;
        std::vector<uint32_t> readings;
        int releases;
    } cases[] = {
        {"9 ticks", 9, {1000, 1000, 1001, 1005, 1009, 1010}, 3},
        {"one reading far past the end", 9, {1000, 1001, 5000}, 1},
        {"n = 0", 0, {1000, 1001, 1001}, 1},
        {"n < 0", -20, {1000, 1001, 990}, 1},
        // 1 tick before midnight; the 8 still owed then are counted from the
        // first reading after the restart (2), so the pause ends at 10.
        {"midnight restarts the count", 9,
         {TicksPerDay - 3, TicksPerDay - 2, TicksPerDay - 1, 2, 8, 10}, 4},
        {"a count near the top of 32 bits", 9, {0x7FFFFFF0u, 0x7FFFFFF1u, 0x7FFFFFFAu}, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        fake::ScriptTickCounter(c.readings);
        DelayMethod = 2;
        PauseTicks(c.n);
        EXPECT_EQ(Releases(), c.releases) << c.what;
        EXPECT_EQ(DateChanges(), 0) << c.what;
    }
}

TEST_F(PauseTest, OtherMethodsReturnAtOnce)
{
    for (int method : {3, 4, 100, 255}) {
        SetUp();
        DelayMethod = uint8_t(method);
        uint64_t before = fake::ElapsedMicros();
        PauseTicks(9);
        EXPECT_EQ(fake::ElapsedMicros(), before) << method;  // not even a clock reading
        EXPECT_TRUE(fake::Calls().empty()) << method;
    }
}

// The wait for the first edge: with no multitasker found, a halt until the
// next interrupt before each of its readings; under any multitasker a tight
// poll. The readings, the passes and the releases are the same either way,
// and no halt comes after the first edge.
TEST_F(PauseTest, FirstEdgeWaitHaltsOnlyWithoutAMultitasker)
{
    for (int method : {0, 1, 2}) {
        for (int kind : {0, 1, 2, 3, 4, 5}) {
            SetUp();
            MultitaskerKind = uint8_t(kind);
            // The start, two readings that find it unchanged, the edge, then
            // one pass that reaches the end.
            if (method == 0) fake::ScriptBiosClock({{500, 0}, {500, 0}, {500, 0}, {501, 0}, {510, 0}});
            if (method == 1) fake::ScriptHundredths({10, 10, 10, 11, 60});
            if (method == 2) fake::ScriptTickCounter({1000, 1000, 1000, 1001, 1010});
            DelayMethod = uint8_t(method);
            PauseTicks(9);
            std::string what = "method " + std::to_string(method) + ", kind " + std::to_string(kind);
            EXPECT_EQ(fake::CountCalls("halt"), kind == 0 ? 3 : 0) << what;
            EXPECT_EQ(Releases(), 1) << what;
            const auto& calls = fake::Calls();
            bool released = false, haltAfter = false;
            for (const std::string& call : calls) {
                released = released || call == "enable";
                haltAfter = haltAfter || (released && call == "halt");
            }
            EXPECT_FALSE(haltAfter) << what;
        }
    }
    MultitaskerKind = 0;
}

// On the virtual clock, from the call: the wait for the first edge (at most
// one tick, or one hundredth), then the pause itself, then at most one pass
// (a release and a reading, 6 ms). Across midnight the restart itself is a
// tick that is not counted, so the pause may be one tick longer.
TEST_F(PauseTest, LengthOnTheVirtualClock)
{
    const double Pass = 6000;
    const struct {
        const char* what;
        uint8_t method;
        uint32_t startTicks;
        double minMicros;
        double maxMicros;
        int dateChanges;
    } cases[] = {
        {"BIOS clock", 0, 1000, 9 * TickMicros, 10 * TickMicros + Pass, 0},
        {"BIOS clock across the 16-bit wrap", 0, 0xFFFC, 9 * TickMicros, 10 * TickMicros + Pass, 0},
        {"BIOS clock across midnight", 0, TicksPerDay - 4, 9 * TickMicros, 11 * TickMicros + Pass, 1},
        {"DOS time", 1, 1000, 490000, 500000 + 10000 + Pass, 0},
        {"tick counter", 2, 1000, 9 * TickMicros, 10 * TickMicros + Pass, 0},
        {"tick counter across the 16-bit wrap", 2, 0xFFFC, 9 * TickMicros, 10 * TickMicros + Pass, 0},
        {"tick counter across midnight", 2, TicksPerDay - 4, 9 * TickMicros, 11 * TickMicros + Pass, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        fake::SetTicks(c.startTicks);
        Delay(30);  // into the tick, so that the wait for the first edge is a real one
        fake::ClearCalls();
        DelayMethod = c.method;
        uint64_t before = fake::ElapsedMicros();
        PauseTicks(9);
        double took = double(fake::ElapsedMicros() - before);
        EXPECT_GE(took, c.minMicros) << c.what;
        EXPECT_LE(took, c.maxMicros) << c.what;
        EXPECT_EQ(DateChanges(), c.dateChanges) << c.what;
        EXPECT_EQ(fake::Date().Day, 22 + c.dateChanges) << c.what;
        EXPECT_GE(fake::CountCalls("halt"), 1) << c.what;  // plain DOS: the first edge halted for
    }
}

TEST(AdvanceDosDateTest, MonthAndYearEnds)
{
    const struct {
        uint16_t year;
        uint8_t month, day;
        uint16_t nextYear;
        uint8_t nextMonth, nextDay;
        int16_t february;
    } cases[] = {
        {2000, 2, 28, 2000, 2, 29, 29},  // divisible by 4, 2000 included
        {2024, 2, 28, 2024, 2, 29, 29},
        {1999, 2, 28, 1999, 3, 1, 28},
        {2024, 2, 29, 2024, 3, 1, 29},
        {2026, 4, 30, 2026, 5, 1, 28},
        {2026, 4, 29, 2026, 4, 30, 28},
        {1999, 12, 31, 2000, 1, 1, 28},
        {2026, 1, 15, 2026, 1, 16, 28},
        {2026, 1, 31, 2026, 2, 1, 28},
        {1980, 7, 31, 1980, 8, 1, 29},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::SetDate(c.year, c.month, c.day);
        AdvanceDosDate();
        DosDate d = fake::Date();
        std::string what = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
        EXPECT_EQ(d.Year, c.nextYear) << what;
        EXPECT_EQ(d.Month, c.nextMonth) << what;
        EXPECT_EQ(d.Day, c.nextDay) << what;
        EXPECT_EQ(DaysInMonth[1], c.february) << what;
        EXPECT_EQ(fake::CountCalls("setdate"), 1) << what;
    }
}

TEST(AdvanceDosDateTest, ARefusedChangeIsSilent)
{
    fake::Reset();
    fake::RefuseDateSet(true);
    AdvanceDosDate();
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"setdate 2026 12 23"});
    EXPECT_EQ(fake::Date().Day, 22);
    EXPECT_TRUE(fake::ConsoleOutput().empty());
}

}  // namespace
