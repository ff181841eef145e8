// The door in DOSBox with HOOK.COM answering the header lock, the record read
// and the BIOS clock as each case scripts them: the exit code, the lines the
// door wrote before it cleared the screen, the final screen, what the hook
// counted, the DOS date, and the BBS files left as they were.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DosBoxRun.h"

namespace {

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
};

void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.Name; }

const char* const Marker = "the door starts below";
const char* const EmptyRecord = "Current User    :                     Calls Made By You  : 0";
const char* const Caller = "Current User    : Marta Quill         Calls Made By You  : 212";

const DoorCase Cases[] = {
    {"HeaderLockRefusedOnEveryAttempt", {"config.NodeCount=2", "config.DelayMethod=0"}, "lock=33", "", 0,
     {"LOCK Error 33 on file USER.SL2"}, true, {EmptyRecord, "Press Any Key To Continue"},
     {{"lock-calls", "46"}, {"locks-refused", "46"}, {"unlock-calls", "0"}, {"last-lock", "0 12"},
      {"midnights", "0"}, {"dates-set", "0"}},
     ""},
    {"HeaderLockGrantedAfterThreeRefusals",
     {"config.NodeCount=2", "config.DelayMethod=0", "--node-records", "1"}, "lock=33*3", "", 0, {}, true,
     {Caller, "Current Status     : Using a Door Program"},
     {{"lock-calls", "4"}, {"locks-refused", "3"}, {"unlock-calls", "1"}, {"unlocks-refused", "0"},
      {"last-lock", "0 12"}, {"dates-set", "0"}},
     ""},
    {"RecordReadRefusedTwiceThenGranted", {"config.DelayMethod=0"}, "read=33*2@256", "", 0, {}, true, {Caller},
     {{"reads-refused", "2"}, {"lock-calls", "0"}}, ""},
    {"RecordReadRefusedOnEveryAttempt", {"config.DelayMethod=3"}, "read=33@256", "", 2,
     {"READ Error 33 on file USER.SL2"}, false, {}, {{"reads-refused", "121"}, {"lock-calls", "0"}}, ""},
    {"PauseAcrossMidnightMovesTheDateOnce", {"config.NodeCount=2", "config.DelayMethod=0"}, "lock=33*1 midnight=20",
     "1999-12-31", 0, {}, true, {Caller, "1/1/2000"},
     {{"lock-calls", "2"}, {"locks-refused", "1"}, {"midnights", "1"}, {"date-set-calls", "2"}, {"dates-set", "1"}},
     "2000-01-01"},
};

std::map<std::string, std::string> Counts(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t blank = line.find(' ');
        if (blank != std::string::npos) out[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return out;
}

// A dump of 4000 bytes and the cursor: the rows' characters, trimmed.
struct Screen {
    std::vector<std::string> Rows;
    int CursorRow = -1;
};

Screen Parse(const std::string& dump)
{
    Screen s;
    if (dump.size() != 4002) return s;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += dump[size_t((r * 80 + c) * 2)];
        row.erase(row.find_last_not_of(' ') + 1);
        s.Rows.push_back(row);
    }
    s.CursorRow = dump[4000];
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

class DoorWithHook : public ::testing::TestWithParam<DoorCase> {};

TEST_P(DoorWithHook, Run)
{
    const DoorCase& c = GetParam();
    dosbox::Dir dir;
    std::string mkbbs = std::string(MKBBS_BIN) + " " + dir.Path();
    for (const std::string& a : c.Mkbbs) mkbbs += " " + a;
    ASSERT_EQ(system((mkbbs + " >/dev/null").c_str()), 0);
    const char* const bbsFiles[] = {"CONFIG.SL2", "USER.SL2", "NODES.SL2"};
    std::map<std::string, std::string> before;
    for (const char* f : bbsFiles) before[f] = dosbox::ReadFile(dir.File(f));
    ASSERT_TRUE(dosbox::CopyFile(NODEGLASS_COM, dir.File("NODEGLAS.COM")));
    ASSERT_TRUE(dosbox::CopyFile(HOOK_COM, dir.File("HOOK.COM")));
    ASSERT_TRUE(dosbox::CopyFile(PROBE_COM, dir.File("PROBE.COM")));
    ASSERT_TRUE(dosbox::CopyFile(KEYIN_COM, dir.File("KEYIN.COM")));
    ASSERT_TRUE(dosbox::CopyFile(SCRDUMP_COM, dir.File("SCRDUMP.COM")));
    ASSERT_TRUE(dosbox::WriteFile(dir.File("PROBE.DAT"), "probe"));

    std::vector<std::string> batch = {"@ECHO OFF"};
    if (*c.SetDate) {
        std::string date = c.SetDate;
        batch.push_back("PROBE PROBE.TXT PROBE.DAT S" + date);
    }
    batch.push_back(std::string("HOOK ") + c.Script + " > HOOK.TXT");
    batch.push_back("HOOK /C BEFORE.TXT");
    batch.push_back("KEYIN");
    batch.push_back(std::string("ECHO ") + Marker);
    batch.push_back("NODEGLAS.COM");
    // A redirection is opened even when the IF is false, so each line appends:
    // the last line written is the exit code.
    batch.push_back("ECHO 0 >> CODE.TXT");
    for (int code : {1, 2, 3, 255}) batch.push_back("IF ERRORLEVEL " + std::to_string(code) + " ECHO " +
                                                    std::to_string(code) + " >> CODE.TXT");
    batch.push_back("SCRDUMP SCREEN.DMP");
    batch.push_back("HOOK /C COUNTS.TXT");
    batch.push_back("HOOK /S FIRST.DMP");
    ASSERT_TRUE(dosbox::RunBatch(dir, batch, "", 150));

    EXPECT_EQ(dosbox::ReadFile(dir.File("HOOK.TXT")), "HOOK resident\r\n");
    std::string codes = dosbox::ReadFile(dir.File("CODE.TXT"));
    size_t last = codes.rfind('\n', codes.size() >= 2 ? codes.size() - 2 : 0);
    std::string code = codes.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(code, std::to_string(c.Code) + "\r\n");

    Screen final = Parse(dosbox::ReadFile(dir.File("SCREEN.DMP")));
    ASSERT_EQ(final.Rows.size(), 25u);
    std::string first = dosbox::ReadFile(dir.File("FIRST.DMP"));
    if (c.Painted) {
        // The first clear is the door's: what stood above it is what the
        // door wrote before its screen.
        EXPECT_EQ(PrintedAfterMarker(Parse(first)), c.Printed);
    } else {
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(PrintedAfterMarker(final), c.Printed);
    }
    for (const std::string& text : c.ScreenHas) EXPECT_TRUE(ScreenHas(final, text)) << text;

    auto counts = Counts(dosbox::ReadFile(dir.File("COUNTS.TXT")));
    for (const auto& [name, value] : c.Counts) EXPECT_EQ(counts[name], value) << name;
    if (std::string(c.Script).find("lock=") != std::string::npos) {
        // Every pause of the retries read the BIOS clock.
        EXPECT_GT(std::stoul(counts["clock-readings"]), 0u);
    }
    auto dateBefore = Counts(dosbox::ReadFile(dir.File("BEFORE.TXT")))["date"];
    if (*c.SetDate) {
        EXPECT_EQ(dateBefore, c.SetDate);
    }
    EXPECT_EQ(counts["date"], *c.DateAfter ? std::string(c.DateAfter) : dateBefore);

    // The BBS files as they were; NODES.SL2 may have grown by zero records
    // up to the node count.
    for (const char* f : bbsFiles) {
        std::string after = dosbox::ReadFile(dir.File(f));
        if (std::string(f) == "NODES.SL2" && after.size() > before[f].size()) {
            EXPECT_EQ(after.substr(0, before[f].size()), before[f]);
            EXPECT_EQ(after.substr(before[f].size()), std::string(after.size() - before[f].size(), '\0'));
            EXPECT_EQ(after.size() % 128, 0u);
        } else {
            EXPECT_EQ(after, before[f]) << f;
        }
    }
    EXPECT_FALSE(dosbox::CopyFile(dir.File("CHAT.SL2"), dir.File("CHAT.CPY")));
}

INSTANTIATE_TEST_SUITE_P(Dos, DoorWithHook, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DoorCase>& param) { return std::string(param.param.Name); });

}  // namespace
