// The door in DOSBox with HOOK.COM answering the header lock, the record read
// and the BIOS clock as each case scripts them, raising critical errors on
// the open, search or read and breaks during the unlocks: the exit code, the
// lines the door wrote before it cleared the screen, the final screen, what
// the hook counted, the DOS date, the BBS files left as they were, and every
// vector after the door's end as it was before.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

using dosbox::Counts;

struct DoorCase {
    const char* Name;
    std::vector<std::string> Mkbbs;
    const char* Script;   // HOOK's words
    const char* SetDate;  // the DOS date before the run ("" leaves DOSBox's)
    int Code;
    // The door's lines above the screen it paints (or above its end, when it
    // paints none), trimmed.
    std::vector<std::string> Printed;
    bool Painted;
    std::vector<std::string> ScreenHas;
    std::map<std::string, std::string> Counts;
    const char* DateAfter;  // "" : the date before the run
    size_t NodesBytes;      // NODES.SL2 after the run; 0: as it was
    bool NormalScreen;      // the golden screen of the fixture's normal run
    const char* Before = "";  // a DOS line before the hook goes resident
};

void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.Name; }

const char* const Marker = "the door starts below";
const char* const EmptyRecord = "Current User    :                     Calls Made By You  : 0";
const char* const Caller = "Current User    : Marta Quill         Calls Made By You  : 212";
const char* const CouldNotOpen = "Could not open CONFIG.SL2";
const char* const ReadFailed = "READ Error 83 on file USER.SL2";
const char* const HeaderReadFailed = "READ Error 30 on file USER.SL2";
const char* const UnlockRefused = "UNLOCK Error 33 on file USER.SL2";

const DoorCase Cases[] = {
    {"HeaderLockRefusedOnEveryAttempt", {"config.NodeCount=2", "config.DelayMethod=0"}, "lock=33", "", 0,
     {"LOCK Error 33 on file USER.SL2"}, true, {EmptyRecord, "Press Any Key To Continue"},
     {{"lock-calls", "46"}, {"locks-refused", "46"}, {"unlock-calls", "0"}, {"last-lock", "0 12"},
      {"midnights", "0"}, {"dates-set", "0"}},
     "", 0, false},
    {"HeaderLockGrantedAfterThreeRefusals",
     {"config.NodeCount=2", "config.DelayMethod=0", "--node-records", "1"}, "lock=33*3", "", 0, {}, true,
     {Caller, "Current Status     : Using a Door Program"},
     {{"lock-calls", "4"}, {"locks-refused", "3"}, {"unlock-calls", "1"}, {"unlocks-refused", "0"},
      {"last-lock", "0 12"}, {"dates-set", "0"}},
     "", 3 * 128, true},
    {"RecordReadRefusedTwiceThenGranted", {"config.DelayMethod=0"}, "read=33*2@256", "", 0, {}, true, {Caller},
     {{"reads-refused", "2"}, {"lock-calls", "0"}}, "", 0, true},
    {"RecordReadRefusedOnEveryAttempt", {"config.DelayMethod=3"}, "read=33@256", "", 2,
     {"READ Error 33 on file USER.SL2"}, false, {}, {{"reads-refused", "121"}, {"lock-calls", "0"}}, "", 0, false},
    // The one pause reads the clock some 11 times (a start, the first edge
    // after a halt, a pass a tick): the 6th reading is one of its loop's.
    {"PauseAcrossMidnightMovesTheDateOnce", {"config.NodeCount=2", "config.DelayMethod=0"}, "lock=33*1 midnight=6",
     "1999-12-31", 0, {}, true, {Caller, "1/1/2000"},
     {{"lock-calls", "2"}, {"locks-refused", "1"}, {"midnights", "1"}, {"date-set-calls", "2"}, {"dates-set", "1"}},
     "2000-01-01", 0, true},
    {"TickCounterPausesLeaveTheDateAtMidnight", {"config.NodeCount=2", "config.DelayMethod=2"},
     "lock=33*1 midnight=1", "", 0, {}, true, {Caller},
     {{"lock-calls", "2"}, {"locks-refused", "1"}, {"clock-readings", "0"}, {"midnights", "0"}, {"dates-set", "0"}},
     "", 0, true},
    // The hook answers the lock with interrupts off, as some resident
    // programs hand control back: the pause after each refusal still ends,
    // by every clock, and the door runs on.
    {"TickCounterPauseEndsAfterALockAnsweredWithInterruptsOff", {"config.NodeCount=2", "config.DelayMethod=2"},
     "lock=33*2 cli", "", 0, {}, true, {Caller},
     {{"lock-calls", "3"}, {"locks-refused", "2"}, {"unlock-calls", "1"}, {"clock-readings", "0"}}, "", 0, true},
    {"BiosClockPauseEndsAfterALockAnsweredWithInterruptsOff", {"config.NodeCount=2", "config.DelayMethod=0"},
     "lock=33*2 cli", "", 0, {}, true, {Caller}, {{"lock-calls", "3"}, {"locks-refused", "2"}, {"unlock-calls", "1"}},
     "", 0, true},
    {"DosTimePauseEndsAfterALockAnsweredWithInterruptsOff", {"config.NodeCount=2", "config.DelayMethod=1"},
     "lock=33*2 cli", "", 0, {}, true, {Caller},
     {{"lock-calls", "3"}, {"locks-refused", "2"}, {"unlock-calls", "1"}, {"clock-readings", "0"}}, "", 0, true},
    // A critical error on the search, the open or the record read: the
    // door's handler answers Fail, the call comes back with 83 and takes the
    // path a refusal takes.
    // The search fails in the current directory and again in ZARED's, which
    // is empty here: the current directory once more.
    {"CriticalErrorOnTheSearchFails", {}, "critical=find:2", "", 0, {CouldNotOpen}, false, {},
     {{"critical-raised", "2"}, {"critical-fail", "2"}, {"critical-abort", "0"}}, "", 0, false},
    {"CriticalErrorOnTheOpenFails", {}, "critical=open:2", "", 0, {CouldNotOpen}, false, {},
     {{"critical-raised", "1"}, {"critical-fail", "1"}, {"critical-abort", "0"}}, "", 0, false},
    {"CriticalErrorOnTheRecordReadFails", {}, "critical=read:2@256", "", 2, {ReadFailed}, false, {},
     {{"critical-raised", "1"}, {"critical-fail", "1"}, {"reads-refused", "0"}}, "", 0, false},
    {"CriticalErrorsThatRunOutAreRetriedByNoOne", {"config.DelayMethod=0"}, "critical=read:2*1@256", "", 2,
     {ReadFailed}, false, {}, {{"critical-raised", "1"}, {"critical-fail", "1"}, {"critical-retry", "0"}}, "", 0,
     false},
    // Before DOS 3 there is no Fail: the handler answers Abort and DOS ends
    // the door on its own (the hook as DOS, with code 0); no message, and
    // the end handler puts back what DOS does not.
    {"CriticalErrorBeforeDos3Aborts", {}, "critical=open:2", "", 0, {}, false, {},
     {{"critical-raised", "1"}, {"critical-abort", "1"}, {"critical-fail", "0"}}, "", 0, false, "VER SET 2 11"},
    // The same where DOS says that this error allows no Fail; DOS 3.0 says
    // nothing of the kind, and Fail is the answer.
    {"CriticalErrorWithoutFailAllowedAborts", {}, "critical=open:2!", "", 0, {}, false, {},
     {{"critical-raised", "1"}, {"critical-abort", "1"}, {"critical-fail", "0"}}, "", 0, false},
    {"CriticalErrorUnderDos30Fails", {}, "critical=open:2", "", 0, {CouldNotOpen}, false, {},
     {{"critical-raised", "1"}, {"critical-fail", "1"}}, "", 0, false, "VER SET 3 0"},
    // A read that fails (30: read fault) with the header lock held: the exit
    // handler's unlock is refused 46 times (some 23 s), and a break comes on
    // the tenth. The door keeps its handlers until the last exit handler
    // ran: every unlock is made, the report line comes, the exit code is the
    // read's, as without the break.
    {"CtrlCDuringTheExitHandlersUnlockRetries", {"config.NodeCount=2", "config.DelayMethod=0"},
     "read=30*1@12 unlock=33 break=10", "", 2, {HeaderReadFailed, UnlockRefused}, false, {},
     {{"reads-refused", "1"}, {"lock-calls", "1"}, {"unlock-calls", "46"}, {"unlocks-refused", "46"},
      {"breaks-raised", "1"}},
     "", 0, false},
    {"CtrlBreakDuringTheExitHandlersUnlockRetries", {"config.NodeCount=2", "config.DelayMethod=0"},
     "read=30*1@12 unlock=33 ctrlbreak=10", "", 2, {HeaderReadFailed, UnlockRefused}, false, {},
     {{"reads-refused", "1"}, {"lock-calls", "1"}, {"unlock-calls", "46"}, {"unlocks-refused", "46"},
      {"breaks-raised", "1"}},
     "", 0, false},
};

// A screen in the dump format: the rows' characters, trimmed, and the cursor.
struct Screen {
    std::vector<std::string> Rows;
    int CursorRow = -1;
};

Screen Parse(const std::string& dump, int cursorRow)
{
    Screen s;
    std::istringstream in(dump);
    std::string row;
    while (s.Rows.size() < 25 && std::getline(in, row)) {
        row.erase(row.find_last_not_of(' ') + 1);
        s.Rows.push_back(row);
    }
    s.CursorRow = cursorRow;
    return s;
}

// The rows between the marker line and the cursor's row.
std::vector<std::string> PrintedAfterMarker(const Screen& s)
{
    std::vector<std::string> out;
    int marker = -1;
    for (int r = 0; r < int(s.Rows.size()); ++r)
        if (s.Rows[size_t(r)] == Marker) marker = r;
    if (marker < 0) return {"(no marker)"};
    for (int r = marker + 1; r < s.CursorRow; ++r) out.push_back(s.Rows[size_t(r)]);
    return out;
}

bool ScreenHas(const Screen& s, const std::string& text)
{
    for (const std::string& row : s.Rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// The cells that change from run to run: the date and time row, the drive
// figures, the countdown row.
std::vector<e2e::Mask> VariableCells(const Screen& s)
{
    std::vector<e2e::Mask> masks = {{22, 23, 0, 80}};
    for (int r = 0; r < int(s.Rows.size()); ++r) {
        const std::string& row = s.Rows[size_t(r)];
        if (row.rfind("Today is", 0) == 0) masks.push_back({r, r + 1, 0, 80});
        for (const char* label : {"Harddisk Size", "Megabytes Free", "Megabytes Used"})
            if (row.find(label) != std::string::npos) masks.push_back({r, r + 1, 59, 80});
    }
    return masks;
}

class DoorWithHook : public ::testing::TestWithParam<DoorCase> {};

TEST_P(DoorWithHook, Run)
{
    const DoorCase& c = GetParam();
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), c.Mkbbs));
    auto before = e2e::DirChecksums(dir.Path());
    const std::string nodesBefore = e2e::ReadWholeFile(dir.File("NODES.SL2"));

    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {HOOK_COM, PROBE_COM};
    o.TimeoutSeconds = 150;
    if (*c.Before) o.Lines.push_back(c.Before);
    if (*c.SetDate) o.Lines.push_back(std::string("PROBE C:\\RUNNER\\PROBE.TXT C:\\RUNNER\\HOOK.COM S") + c.SetDate);
    o.Lines.push_back(std::string("HOOK ") + c.Script + " > C:\\RUNNER\\HOOK.TXT");
    o.Lines.push_back("HOOK /C C:\\RUNNER\\BEFORE.TXT");
    o.Lines.push_back("KEYIN x");
    o.Lines.push_back(std::string("ECHO ") + Marker);
    o.Lines.push_back("NODEGLAS");
    // The hook's reports follow the door, so its exit code is kept here. A
    // redirection is opened even when the IF is false, so each line appends:
    // the last line written is the exit code.
    o.Lines.push_back("ECHO 0 >> C:\\RUNNER\\CODE.TXT");
    for (int code : {1, 2, 3, 255})
        o.Lines.push_back("IF ERRORLEVEL " + std::to_string(code) + " ECHO " + std::to_string(code) +
                          " >> C:\\RUNNER\\CODE.TXT");
    o.Lines.push_back("HOOK /C C:\\RUNNER\\COUNTS.TXT");
    o.Lines.push_back("HOOK /S C:\\RUNNER\\FIRST.BIN");
    dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    const std::string runner = dir.File("RUNNER");

    EXPECT_EQ(e2e::ReadWholeFile(runner + "/HOOK.TXT"), "HOOK resident\r\n");
    std::string codes = e2e::ReadWholeFile(runner + "/CODE.TXT");
    size_t last = codes.rfind('\n', codes.size() >= 2 ? codes.size() - 2 : 0);
    EXPECT_EQ(codes.substr(last == std::string::npos ? 0 : last + 1), std::to_string(c.Code) + "\r\n");

    Screen final = Parse(r.Dump, r.CursorRow);
    ASSERT_EQ(final.Rows.size(), 25u);
    int firstRow = -1;
    std::string first = dosbox::DumpOf(runner + "/FIRST.BIN", &firstRow);
    if (c.Painted) {
        // The first clear is the door's: what stood above it is what the
        // door wrote before its screen.
        EXPECT_EQ(PrintedAfterMarker(Parse(first, firstRow)), c.Printed);
    } else {
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(PrintedAfterMarker(final), c.Printed);
    }
    for (const std::string& text : c.ScreenHas) EXPECT_TRUE(ScreenHas(final, text)) << text << "\n" << r.Dump;
    if (c.NormalScreen) {
        const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump"));
        ASSERT_FALSE(golden.empty());
        EXPECT_TRUE(e2e::CompareDumps(golden, r.Dump, VariableCells(final)));
    }

    auto counts = Counts(e2e::ReadWholeFile(runner + "/COUNTS.TXT"));
    for (const auto& [name, value] : c.Counts) EXPECT_EQ(counts[name], value) << name;
    // However the door ended, the vectors are those it found, none points
    // into its memory, and its critical-error handler only answered.
    for (const char* v : {"vector-1B", "vector-22", "vector-23", "vector-24"}) EXPECT_EQ(counts[v], "same") << v;
    EXPECT_EQ(counts["door-vectors"], "0");
    EXPECT_EQ(counts["critical-clobbered"], "0");
    EXPECT_EQ(counts["critical-dos-calls"], "0");
    if (std::string(c.Script).find("lock=") != std::string::npos && c.Counts.count("clock-readings") == 0) {
        // The pauses between the attempts read the BIOS clock.
        EXPECT_GT(std::stoul("0" + counts["clock-readings"]), 0u);
    }
    auto dateBefore = Counts(e2e::ReadWholeFile(runner + "/BEFORE.TXT"))["date"];
    if (*c.SetDate) {
        EXPECT_EQ(dateBefore, c.SetDate);
    }
    EXPECT_EQ(counts["date"], *c.DateAfter ? std::string(c.DateAfter) : dateBefore);

    // The BBS files as they were, and no other; NODES.SL2 may have grown by
    // zero records.
    auto after = e2e::DirChecksums(dir.Path());
    const std::string nodesAfter = e2e::ReadWholeFile(dir.File("NODES.SL2"));
    EXPECT_EQ(nodesAfter.size(), c.NodesBytes ? c.NodesBytes : nodesBefore.size());
    if (nodesAfter.size() > nodesBefore.size()) {
        EXPECT_EQ(nodesAfter.substr(0, nodesBefore.size()), nodesBefore);
        EXPECT_EQ(nodesAfter.substr(nodesBefore.size()), std::string(nodesAfter.size() - nodesBefore.size(), '\0'));
        EXPECT_EQ(nodesAfter.size() % 128, 0u);
        before.erase("NODES.SL2");
        after.erase("NODES.SL2");
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Dos, DoorWithHook, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DoorCase>& param) { return std::string(param.param.Name); });

}  // namespace
