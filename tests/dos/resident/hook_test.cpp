// HOOK.COM in DOSBox: PROBE.COM calls the hooked services and writes every
// answer; HOOK /C writes what the resident copy counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

using dosbox::Counts;

std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

std::vector<std::string> Repeat(const std::string& line, int n) { return std::vector<std::string>(size_t(n), line); }

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// HOOK and PROBE run from the runner's directory; their files are written
// in C:\ beside DATA.BIN.
class HookTest : public ::testing::Test {
protected:
    std::unique_ptr<e2e::TempDir> Dir;
    void SetUp() override
    {
        Dir = std::make_unique<e2e::TempDir>();
        // The stream is a temporary, closed at the end of this statement, so all 64 bytes are
        // written before DOSBox starts.
        std::ofstream(Dir->File("DATA.BIN"), std::ios::binary) << std::string(64, 'd');
    }
    // Returns whether the batch came to its end, so that callers can stop with ASSERT_TRUE before
    // they read files that were not written.
    bool Run(const std::vector<std::string>& lines) const
    {
        dosbox::Options o;
        o.Dir = Dir->Path();
        o.Lines = lines;
        o.Programs = {HOOK_COM, PROBE_COM};
        dosbox::Result r = dosbox::Run(o);
        EXPECT_TRUE(r.Finished) << r.Log;
        return r.Finished;
    }
    std::string Read(const std::string& name) const { return e2e::ReadWholeFile(Dir->File(name)); }
};

TEST_F(HookTest, AnswersAsScripted)
{
    const struct {
        const char* what;
        // In `read=33*2@12`, 33 is the answer, 2 how often it is given and 12 the read size it
        // applies to. Of the five reads in R1:7 R3:12 R1:7, just the first two of 12 bytes are
        // refused. Without a count the refusal does not run out: `lock=33` refuses all 60 locks.
        const char* script;
        const char* steps;
        std::vector<std::string> answers;
        // Only the counters named here are compared. The 70000 readings go past 65535: a 16-bit
        // count would end at 70000 - 65536 = 4464, and would reach 3 again at reading 65539 and
        // flag midnight twice.
        std::map<std::string, std::string> counts;
    } cases[] = {
        {"locks refused three times with 33, then granted", "lock=33*3", "L5 U1",
         Join({Repeat("lock 33", 3), Repeat("lock 0", 2), {"unlock 0"}}),
         {{"lock-calls", "5"}, {"locks-refused", "3"}, {"unlock-calls", "1"}, {"unlocks-refused", "0"},
          {"last-lock", "0 12"}}},
        {"every lock refused", "lock=33", "L60 U1", Join({Repeat("lock 33", 60), {"unlock 0"}}),
         {{"lock-calls", "60"}, {"locks-refused", "60"}, {"unlock-calls", "1"}}},
        {"an unlock refused once with 5", "unlock=5*1", "L1 U2", {"lock 0", "unlock 5", "unlock 0"},
         {{"lock-calls", "1"}, {"locks-refused", "0"}, {"unlock-calls", "2"}, {"unlocks-refused", "1"}}},
        {"without a script every lock is granted", "", "L2 U2", Join({Repeat("lock 0", 2), Repeat("unlock 0", 2)}),
         {{"lock-calls", "2"}, {"locks-refused", "0"}}},
        {"reads of the scripted size refused twice, the others passed on", "read=33*2@12", "R1:7 R3:12 R1:7",
         {"read ok 7", "read 33", "read 33", "read ok 12", "read ok 7"},
         {{"read-calls", "5"}, {"reads-refused", "2"}}},
        {"reads of any size", "read=5*1", "R2:64 R1:100", {"read 5", "read ok 64", "read ok 64"},
         {{"read-calls", "3"}, {"reads-refused", "1"}}},
        {"the midnight flag on the third reading only", "midnight=3", "C5",
         {"clock 0", "clock 0", "clock 1", "clock 0", "clock 0"}, {{"clock-readings", "5"}, {"midnights", "1"}}},
        {"the flag once in more readings than a 16-bit count holds", "midnight=3", "Q70000",
         {"clocks 70000 flagged 1"}, {{"clock-readings", "70000"}, {"midnights", "1"}}},
        {"no midnight without the script, however many readings", "", "Q70000", {"clocks 70000 flagged 0"},
         {{"clock-readings", "70000"}, {"midnights", "0"}}},
        {"set-date calls counted, DOS's answers kept", "lock=1*1", "S2026-12-31 S2026-13-1 L2",
         {"setdate 0", "setdate 255", "lock 1", "lock 0"},
         {{"date-set-calls", "2"}, {"dates-set", "1"}, {"date", "2026-12-31"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called again for each case, so that a file left in the directory by the case before
        // cannot pass for this one's answer.
        SetUp();
        ASSERT_TRUE(Run({std::string("HOOK ") + c.script + " > HOOK.TXT",
                         std::string("PROBE PROBE.TXT DATA.BIN ") + c.steps, "HOOK /C COUNTS.TXT"}));
        EXPECT_EQ(Read("HOOK.TXT"), "HOOK resident\r\n");
        EXPECT_EQ(Read("PROBE.TXT"), Lines(c.answers));
        // Not const, since operator[] adds an empty value for a name the dump lacks; a missing
        // counter then fails the comparison.
        auto counts = Counts(Read("COUNTS.TXT"));
        for (const auto& [name, value] : c.counts) EXPECT_EQ(counts[name], value) << name;
        EXPECT_EQ(Read("DATA.BIN"), std::string(64, 'd'));
    }
}

// Critical errors raised on the scripted calls with DOS's registers and the
// handler's answer applied as DOS applies it; breaks raised on the scripted
// unlock. A run that DOS ends on the way writes no PROBE.TXT. The vectors
// after each run are those the hook recorded.
TEST_F(HookTest, CriticalErrorsAndBreaksAsDosRaisesThem)
{
    // AH: 4 directory, 6 data; from DOS 3.10 on 30h (retry, ignore) and 8
    // (fail) unless the script forbids Fail.
    const struct {
        const char* what;
        const char* before;  // a DOS line before the hook
        // `critical=read:2*2@12` raises error 2 on the first two 12-byte reads. With A3 the
        // handler answers Fail, so these two return 83 and the third read succeeds. A trailing `!`
        // forbids Fail.
        const char* script;
        const char* steps;
        bool ended;  // DOS ended PROBE: no answers
        // AH is written in decimal: 62 is 3Eh, made of 30h, 8 and 6, for a read; 60 is 3Ch, with 4
        // in place of 6, for a directory error; 52 is 34h, without the 8 when Fail is forbidden.
        // DI repeats the script's error number.
        std::vector<std::string> answers;
        // critical-raised counts errors, not calls: in the retry case a single find raises three,
        // one for each time the script allows.
        std::map<std::string, std::string> counts;
    } cases[] = {
        {"fail on two reads of the size", "", "critical=read:2*2@12", "A3 R1:7 R3:12 K0", false,
         {"read ok 7", "read 83", "read 83", "read ok 12", "critical 2 ah 62 al 2 di 2 device 0"},
         // The failed reads never go on (to the read script or DOS).
         {{"critical-raised", "2"}, {"critical-fail", "2"}, {"read-calls", "2"}}},
        {"ignore lets the open go on to DOS", "", "critical=open:21*1", "A0 O2 K0", false,
         {"open ok", "open ok", "critical 1 ah 60 al 2 di 21 device 0"},
         {{"critical-raised", "1"}, {"critical-ignore", "1"}}},
        {"retry raises the error again while errors are left", "", "critical=find:2*3", "A1 F1 K0", false,
         {"find 0", "critical 3 ah 60 al 2 di 2 device 0"}, {{"critical-raised", "3"}, {"critical-retry", "3"}}},
        {"abort ends the program", "", "critical=open:2", "A2 O1", true, {},
         {{"critical-raised", "1"}, {"critical-abort", "1"}}},
        {"fail where the error does not allow it is an abort", "", "critical=open:2!", "A3 O1", true, {},
         {{"critical-raised", "1"}, {"critical-fail", "1"}}},
        {"without Fail allowed AH says so", "", "critical=open:2*1!", "A0 O1 K0", false,
         {"open ok", "critical 1 ah 52 al 2 di 2 device 0"}, {{"critical-ignore", "1"}}},
        {"DOS 3.0 gives no answer flags and takes Fail", "VER SET 3 0", "critical=open:2", "A3 O1 K0", false,
         {"open 83", "critical 1 ah 4 al 2 di 2 device 0"}, {{"critical-fail", "1"}}},
        {"DOS 2 gives no answer flags and takes Fail as an abort", "VER SET 2 11", "critical=open:2", "A3 O1", true,
         {}, {{"critical-fail", "1"}}},
        {"a register changed by the handler is seen", "", "critical=open:2*1", "A11 O1", false, {"open 83"},
         {{"critical-clobbered", "1"}}},
        {"a DOS call from inside the handler is seen", "", "critical=open:2*1", "A7 O1", false, {"open 83"},
         {{"critical-dos-calls", "1"}}},
        {"Ctrl-C on the second unlock, the BBS's handler ends the program", "", "break=2", "U3", true, {},
         {{"unlock-calls", "2"}, {"breaks-raised", "1"}}},
        {"Ctrl-C on the second unlock, a handler that returns", "", "break=2", "B0 U3", false,
         Repeat("unlock 0", 3), {{"unlock-calls", "3"}, {"breaks-raised", "1"}}},
        {"Ctrl-Break on the second unlock: DOS's next call raises Ctrl-C", "", "ctrlbreak=2", "U3", true, {},
         {{"unlock-calls", "2"}, {"breaks-raised", "1"}}},
        {"no break without the script", "", "", "U3", false, Repeat("unlock 0", 3), {{"breaks-raised", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::string> batch;
        // VER SET has to come first, so that HOOK and PROBE both run under the DOS version it
        // sets.
        if (*c.before) batch.push_back(c.before);
        batch.push_back(std::string("HOOK ") + c.script + " > HOOK.TXT");
        batch.push_back(std::string("PROBE PROBE.TXT DATA.BIN ") + c.steps);
        batch.push_back("HOOK /C COUNTS.TXT");
        // True also where DOS ends PROBE: only that program stops, and the batch goes on to the
        // dump.
        ASSERT_TRUE(Run(batch));
        EXPECT_EQ(Read("HOOK.TXT"), "HOOK resident\r\n");
        if (c.ended) {
            EXPECT_FALSE(std::ifstream(Dir->File("PROBE.TXT")).good());
        } else {
            EXPECT_EQ(Read("PROBE.TXT"), Lines(c.answers));
        }
        auto counts = Counts(Read("COUNTS.TXT"));
        for (const auto& [name, value] : c.counts) EXPECT_EQ(counts[name], value) << name;
        // Checked for all cases, also where PROBE was cut short. DOS itself puts back 22h, 23h and
        // 24h when a program ends, but not 1Bh.
        for (const char* v : {"vector-1B", "vector-22", "vector-23", "vector-24"}) EXPECT_EQ(counts[v], "same") << v;
        EXPECT_EQ(counts["door-vectors"], "0");
    }
}

// The screen at the first clear of the whole screen, as a program left it
// before it cleared; a later clear takes nothing.
TEST_F(HookTest, ScreenAtTheFirstClear)
{
    // The first HOOK /S comes before any clear and must fail; IF ERRORLEVEL turns that into a file
    // the test can read. The second W0 would replace the saved screen if later clears were taken.
    ASSERT_TRUE(Run({"HOOK > HOOK.TXT", "HOOK /S NONE.BIN", "IF ERRORLEVEL 1 ECHO none > NONE.TXT",
                                       "ECHO before the clear", "PROBE PROBE.TXT DATA.BIN W0",
                                       "ECHO after the clear", "PROBE PROBE.TXT DATA.BIN W0", "HOOK /S SCREEN.BIN"}));
    EXPECT_EQ(Read("NONE.TXT"), "none\r\n");
    std::string screen = Read("SCREEN.BIN");
    // 80 columns by 25 rows at two bytes a cell make 4000 bytes, and the cursor takes two more.
    // Stopping here guards the fixed offsets below.
    ASSERT_EQ(screen.size(), 4002u);
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += screen[size_t((r * 80 + c) * 2)];
        // On a blank row nothing is found, and npos + 1 wraps to 0, which gives an empty string.
        rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    auto at = std::find(rows.begin(), rows.end(), "before the clear");
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "after the clear"), 0);
    // The cursor stood on the line after the text.
    EXPECT_EQ(int(screen[4000]), int(at - rows.begin()) + 1);
    // Byte 4000 is the cursor's row and 4001 its column, 0 because ECHO ends its line with a
    // carriage return.
    EXPECT_EQ(int(screen[4001]), 0);
}

// What DOSBox answers by itself: the lock fails with 1, midnight is never
// reported; the dump says that no hook is there.
TEST_F(HookTest, WithoutTheHookDosAnswers)
{
    ASSERT_TRUE(Run({"PROBE PROBE.TXT DATA.BIN L1 R1:8 C2", "HOOK /C COUNTS.TXT"}));
    EXPECT_EQ(Read("PROBE.TXT"), Lines({"lock 1", "read ok 8", "clock 0", "clock 0"}));
    auto counts = Counts(Read("COUNTS.TXT"));
    EXPECT_EQ(counts["hook"], "absent");
    // The date is written even with no hook resident. Only its presence is checked, as its value
    // depends on the day of the run.
    EXPECT_EQ(counts.count("date"), 1u);
}

TEST_F(HookTest, BadScriptsAndASecondCopyAreRefused)
{
    const char* const bad[] = {"lock=",       "lock=0",           "lock=33*",        "lock=33*0", "read=33@",
                               "midnight=0",  "unlock=5x",        "share=1",         "critical=2", "critical=seek:2",
                               "critical=open:2@12", "critical=read:2*0", "critical=find:2?", "break=0", "ctrlbreak="};
    std::vector<std::string> batch;
    for (const char* word : bad) {
        batch.push_back(std::string("HOOK ") + word + " >> REFUSED.TXT");
        batch.push_back("IF ERRORLEVEL 1 ECHO 1 >> CODES.TXT");
    }
    batch.push_back("HOOK /C BEFORE.TXT");
    batch.push_back("HOOK lock=33*1");
    batch.push_back("HOOK lock=5 >> REFUSED.TXT");
    batch.push_back("IF ERRORLEVEL 1 ECHO 1 >> CODES.TXT");
    // Two locks tell the scripts apart: `lock=33*1` answers 33 and then 0, while `lock=5` would
    // answer 5 twice.
    batch.push_back("PROBE PROBE.TXT DATA.BIN L2");
    ASSERT_TRUE(Run(batch));
    std::string codes;
    // Fifteen bad words and the second copy make sixteen lines; an attempt that was accepted would
    // leave the file a line short.
    for (size_t i = 0; i < std::size(bad) + 1; ++i) codes += "1\r\n";
    EXPECT_EQ(Read("CODES.TXT"), codes);
    std::string refused = Read("REFUSED.TXT");
    for (const char* word : bad) EXPECT_NE(refused.find(std::string("bad script word ") + word), std::string::npos);
    EXPECT_NE(refused.find("already resident"), std::string::npos);
    EXPECT_EQ(Counts(Read("BEFORE.TXT"))["hook"], "absent");
    // The first copy's script stands.
    EXPECT_EQ(Read("PROBE.TXT"), Lines({"lock 33", "lock 0"}));
}

}  // namespace
