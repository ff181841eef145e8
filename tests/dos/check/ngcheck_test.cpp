// NGCHECK.COM in DOSBox: the report of a good BBS and of the sysop's
// mistakes, taken through DOS's redirection into a file and compared as a
// text, the same report on the console beside it, the exit code, and the
// BBS files left as they were.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

namespace fs = std::filesystem;
using e2e::TempDir;

const std::string Version = "Nodeglass version " NODEGLASS_VERSION;

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Padded(const std::string& text) { return text + std::string(80 - std::min<size_t>(80, text.size()), ' '); }

// True when the report's last lines, as many as the screen holds above its
// last row, stand on the screen one below the other.
::testing::AssertionResult OnTheScreen(const std::vector<std::string>& report, const std::string& dump)
{
    std::vector<std::string> rows = LinesOf(dump);
    rows.resize(25);
    int last = -1;
    for (int r = 24; r >= 0 && last < 0; --r)
        if (rows[size_t(r)] == Padded(report.back())) last = r;
    if (last < 0) return ::testing::AssertionFailure() << "the last line is not on the screen:\n" << dump;
    size_t shown = std::min<size_t>(report.size(), size_t(last) + 1);
    for (size_t i = 0; i < shown; ++i) {
        const std::string& want = report[report.size() - 1 - i];
        const std::string& got = rows[size_t(last) - i];
        if (got != Padded(want))
            return ::testing::AssertionFailure() << "row " << last - int(i) << " is \"" << got << "\", not \"" << want
                                                 << "\"\n" << dump;
    }
    if (shown < std::min<size_t>(report.size(), 20))
        return ::testing::AssertionFailure() << "only " << shown << " lines on the screen\n" << dump;
    return ::testing::AssertionSuccess();
}

// The report after its version line, compared with reports/NAME.TXT (CR LF
// line ends, as DOS wrote it); UPDATE_GOLDEN=1 writes the file instead.
::testing::AssertionResult MatchesReport(const std::string& actual, const std::string& name)
{
    const std::string path = std::string(REPORTS_DIR) + "/" + name + ".TXT";
    const char* update = getenv("UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        FILE* f = fopen(path.c_str(), "wb");
        bool ok = f != nullptr && fwrite(actual.data(), 1, actual.size(), f) == actual.size();
        if (f != nullptr) ok = fclose(f) == 0 && ok;
        if (!ok) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    const std::string want = e2e::ReadWholeFile(path);
    if (want.empty()) return ::testing::AssertionFailure() << "no report " << path << " (UPDATE_GOLDEN=1 writes it)";
    if (want != actual) return ::testing::AssertionFailure() << path << " holds:\n" << want << "\nNGCHECK wrote:\n" << actual;
    return ::testing::AssertionSuccess();
}

// The host directory of C:\SL\DATA, or of C:\`data` when that is given,
// in `root`; "" for neither.
std::string DataDir(const TempDir& root, bool dataDirectory, const char* data)
{
    if (*data != 0) return root.File(data);
    return dataDirectory ? root.File("SL/DATA") : std::string();
}

// A BBS made by mkbbs in `sl`, USER.SL2 and NODES.SL2 moved into `data`
// when that is not empty, USER.SL2 cut to `userBytes` when that is not
// negative.
::testing::AssertionResult MakeSetUp(const std::string& sl, const std::vector<std::string>& args,
                                     const std::string& data, int userBytes)
{
    fs::create_directories(sl);
    ::testing::AssertionResult made = e2e::MakeBbs(sl, args);
    if (!made) return made;
    if (!data.empty()) {
        fs::create_directories(data);
        fs::rename(sl + "/USER.SL2", data + "/USER.SL2");
        fs::rename(sl + "/NODES.SL2", data + "/NODES.SL2");
    }
    if (userBytes >= 0) fs::resize_file(sl + "/USER.SL2", uintmax_t(userBytes));
    return ::testing::AssertionSuccess();
}

// The report's lines, each at most 79 columns and ended by CR LF.
::testing::AssertionResult LinesFit(const std::string& report)
{
    size_t at = 0;
    for (int line = 1; at < report.size(); ++line) {
        size_t end = report.find("\r\n", at);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "line " << line << " has no CR LF";
        if (end - at > 79)
            return ::testing::AssertionFailure() << "line " << line << " has " << end - at << " columns: \""
                                                 << report.substr(at, end - at) << "\"";
        at = end + 2;
    }
    return ::testing::AssertionSuccess();
}

// Batch lines that keep the exit code of the line before them in `file`, as
// the last of the codes (0 and those given) that ERRORLEVEL reaches: a
// redirection is opened even when the IF is false, so each line appends.
void AddCodeLines(std::vector<std::string>& lines, std::initializer_list<int> codes, const std::string& file)
{
    lines.push_back("ECHO 0 >>" + file);
    for (int code : codes)
        lines.push_back("IF ERRORLEVEL " + std::to_string(code) + " ECHO " + std::to_string(code) + " >>" + file);
}

// The code such lines kept in a host file ("" when none).
std::string LastCode(const std::string& path)
{
    const std::vector<std::string> codes = LinesOf(e2e::ReadWholeFile(path));
    return codes.empty() ? std::string() : codes.back().substr(0, codes.back().find(' '));
}

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The guide's limits at their edge: a BBS directory of 60 characters (all of
// ZARED the door takes) and a DataPath of 45 (all CONFIG.SL2 holds).
constexpr char LongZared[] = "C:\\SL\\NODES\\NODE0001\\SETTINGS\\CURRENT\\SEARCHLT\\CONFIGS\\NODE1";
constexpr char LongZaredDir[] = "SL/NODES/NODE0001/SETTINGS/CURRENT/SEARCHLT/CONFIGS/NODE1";
constexpr char LongData[] = "C:\\SL\\NODES\\NODE0001\\SETTINGS\\SHARED\\BBSDATA";  // and its backslash
constexpr char LongDataDir[] = "SL/NODES/NODE0001/SETTINGS/SHARED/BBSDATA";
static_assert(sizeof LongZared - 1 == 60 && sizeof LongData == 45, "the guide's limits");

struct CheckCase {
    const char* Name;
    std::vector<std::string> Args;  // mkbbs's, for C:\SL
    bool DataDirectory;             // USER.SL2 and NODES.SL2 moved into C:\SL\DATA
    std::vector<std::string> Lines; // DOS lines before NGCHECK
    int Code;
    int UserBytes = -1;             // USER.SL2 cut to this size
    const char* Dir = "SL";         // the BBS directory under C: (CONFIG.SL2 there)
    const char* Data = "";          // USER.SL2 and NODES.SL2 moved here (a directory under C:)
};

std::ostream& operator<<(std::ostream& out, const CheckCase& c) { return out << c.Name; }

class NgcheckOnDos : public ::testing::TestWithParam<CheckCase> {};

TEST_P(NgcheckOnDos, ReportThroughDosAndOnTheConsole)
{
    const CheckCase& c = GetParam();
    TempDir root;
    const std::string sl = root.File(c.Dir);
    const std::string dataDir = DataDir(root, c.DataDirectory, c.Data);
    ASSERT_TRUE(MakeSetUp(sl, c.Args, dataDir, c.UserBytes));
    const auto files = e2e::DirChecksums(sl);
    const auto data = e2e::DirChecksums(dataDir.empty() ? sl + "/DATA" : dataDir);
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {NGCHECK_COM};
    o.Lines = c.Lines;
    o.Lines.push_back("NGCHECK >C:\\RUNNER\\REPORT.TXT");
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    EXPECT_EQ(c.Code, r.ExitCode);
    const std::string report = e2e::ReadWholeFile(root.File("RUNNER/REPORT.TXT"));
    const std::string first = Version + "\r\n";
    EXPECT_EQ(first, report.substr(0, first.size()));
    EXPECT_TRUE(MatchesReport(report.substr(std::min(first.size(), report.size())), c.Name));
    EXPECT_TRUE(LinesFit(report));
    const std::vector<std::string> lines = LinesOf(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(OnTheScreen(lines, r.Dump));
    EXPECT_EQ(files, e2e::DirChecksums(sl));
    EXPECT_EQ(data, e2e::DirChecksums(dataDir.empty() ? sl + "/DATA" : dataDir));
}

INSTANTIATE_TEST_SUITE_P(
    Check, NgcheckOnDos,
    ::testing::Values(
        CheckCase{"good_bbs", {"config.DataPath=C:\\SL\\DATA\\"}, true, {"cd \\SL"}, 0},
        CheckCase{"bbs_through_zared", {"config.DataPath=C:\\SL\\DATA\\"}, true, {"set zared=C:\\SL"}, 0},
        CheckCase{"missing_data_directory", {"config.DataPath=C:\\SL\\DATA\\"}, false, {"cd \\SL"}, 1},
        CheckCase{"data_path_without_backslash", {"config.DataPath=C:\\SL\\DATA"}, true, {"cd \\SL"}, 1},
        CheckCase{"wrong_version", {"config.DataPath=C:\\SL\\DATA\\", "config.Version=199"}, true, {"cd \\SL"}, 2},
        CheckCase{"wrong_size", {"--config-size", "6859"}, false, {"cd \\SL"}, 2},
        CheckCase{"multinode_without_share", {"config.DataPath=C:\\SL\\DATA\\", "config.NodeCount=2"}, true,
                  {"cd \\SL"}, 4},
        // Stored control bytes are shown as \xNN: they start no line of the report.
        CheckCase{"data_path_with_control_bytes", {"config.DataPath=C:\\SL\\x0d\\x0aX\\"}, false, {"cd \\SL"}, 1},
        // 45 of them, the most CONFIG.SL2 holds: 180 columns shown, each \xNN whole.
        CheckCase{"data_path_of_45_control_bytes", {"config.DataPath=" + Repeated("\\x01", 45)}, false, {"cd \\SL"}, 1},
        // DOSBox's VER SET makes it report an older DOS.
        CheckCase{"multinode_on_dos_3_20", {"config.DataPath=C:\\SL\\DATA\\", "config.NodeCount=2"}, true,
                  {"ver set 3 20", "cd \\SL"}, 4},
        // The door would grow the node file; the check only says so.
        CheckCase{"short_node_file", {"--node-records", "1"}, false, {"cd \\SL"}, 0},
        CheckCase{"no_config", {"--no-config"}, false, {"cd \\SL"}, 1},
        CheckCase{"node_record_past_the_end", {"config.NodeNumber=7"}, false, {"cd \\SL"}, 5},
        CheckCase{"caller_record_past_the_end", {"config.CurrentUserRecord=9"}, false, {"cd \\SL"}, 5},
        CheckCase{"user_file_shorter_than_its_header", {}, false, {"cd \\SL"}, 5, 8},
        CheckCase{"record_size_0", {"header.RecordSize=0"}, false, {"cd \\SL"}, 0},
        // The caller's record at 4294967040, the last 256 bytes below 4 GiB.
        CheckCase{"caller_record_past_4_gib", {"config.CurrentUserRecord=16777215"}, false, {"cd \\SL"}, 5},
        // DATA\ from the current directory, C:\, not from ZARED's C:\SL\.
        CheckCase{"zared_with_a_relative_data_path", {"config.DataPath=DATA\\"}, true, {"set zared=C:\\SL"}, 1},
        // ZARED of 60 characters, the most the door takes, and a DataPath of 45,
        // the most CONFIG.SL2 holds: paths wrapped at a backslash.
        CheckCase{"zared_of_60_characters", {"config.DataPath=" + std::string(LongData) + "\\"}, false,
                  {"set zared=" + std::string(LongZared)}, 0, -1, LongZaredDir, LongDataDir},
        // The same with a trailing backslash: the door takes the first 60.
        CheckCase{"zared_of_61_characters", {"config.DataPath=" + std::string(LongData) + "\\"}, false,
                  {"set zared=" + std::string(LongZared) + "\\"}, 0, -1, LongZaredDir, LongDataDir}),
    [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.Name); });

// HOOK.COM answering the region lock as file sharing would: the check
// tries the header lock exactly as often as the door would (every try of
// the door's, none on a single node), and the verdict each answer leads to.
// A header refused every time is reported for both choices of the other
// node; the second, the lock let go, is played by the check without a DOS
// call.
struct LockCase {
    const char* Name;
    const char* Script;  // HOOK's words
    int Code;
    const char* LockCalls;
    const char* UnlockCalls;
    std::vector<std::string> Args = {"config.NodeCount=3"};  // mkbbs's
};

std::ostream& operator<<(std::ostream& out, const LockCase& c) { return out << c.Name; }

class NgcheckLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(NgcheckLock, TheDoorsTriesOfTheHeaderLock)
{
    const LockCase& c = GetParam();
    TempDir root;
    const std::string sl = root.File("SL");
    ASSERT_TRUE(e2e::MakeBbs(sl, c.Args));
    const auto files = e2e::DirChecksums(sl);
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {NGCHECK_COM, HOOK_COM};
    o.Lines = {std::string("HOOK ") + c.Script + " >C:\\RUNNER\\HOOK.TXT", "cd \\SL",
               "NGCHECK >C:\\RUNNER\\REPORT.TXT"};
    // HOOK's counts come after the check, so its exit code is kept here.
    AddCodeLines(o.Lines, {1, 2, 4, 5, 255}, "C:\\RUNNER\\CODE.TXT");
    o.Lines.push_back("HOOK /C C:\\RUNNER\\COUNTS.TXT");
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    EXPECT_EQ("HOOK resident\r\n", e2e::ReadWholeFile(root.File("RUNNER/HOOK.TXT")));
    EXPECT_EQ(std::to_string(c.Code), LastCode(root.File("RUNNER/CODE.TXT")));
    auto counts = dosbox::Counts(e2e::ReadWholeFile(root.File("RUNNER/COUNTS.TXT")));
    EXPECT_EQ(c.LockCalls, counts["lock-calls"]);
    EXPECT_EQ(c.UnlockCalls, counts["unlock-calls"]);
    if (std::string(c.LockCalls) != "0") {
        EXPECT_EQ("0 12", counts["last-lock"]);
    }
    const std::string report = e2e::ReadWholeFile(root.File("RUNNER/REPORT.TXT"));
    const std::string first = Version + "\r\n";
    EXPECT_EQ(first, report.substr(0, first.size()));
    EXPECT_TRUE(MatchesReport(report.substr(std::min(first.size(), report.size())), c.Name));
    EXPECT_TRUE(LinesFit(report));
    EXPECT_EQ(files, e2e::DirChecksums(sl));
}

INSTANTIATE_TEST_SUITE_P(
    Check, NgcheckLock,
    ::testing::Values(LockCase{"lock_granted", "", 0, "1", "1"},
                      // 46 tries with their pauses (about 25 s for the door), then the
                      // LOCK line and an empty account; let go, the caller's record.
                      LockCase{"lock_held_by_another_node", "lock=33", 0, "46", "0",
                               {"config.NodeCount=3", "config.DelayMethod=0"}},
                      // Under file sharing the other node's lock refuses the header's
                      // read too (33): what the door would read once the lock is let go
                      // cannot be seen now, and the report says so instead of a READ Error.
                      LockCase{"lock_and_header_held_by_another_node", "lock=33 read=33@12", 0, "46", "0",
                               {"config.NodeCount=3"}},
                      // The DOS time's pauses: the same tries, the same time.
                      LockCase{"lock_held_with_the_dos_time", "lock=33", 0, "46", "0",
                               {"config.NodeCount=3", "config.DelayMethod=1"}},
                      // Granted at the fourth try: the door goes on; kept, it gives up.
                      LockCase{"lock_granted_after_3_refusals", "lock=33*3", 0, "4", "1"},
                      LockCase{"lock_held_and_caller_record_past_the_end", "lock=33", 5, "46", "0",
                               {"config.NodeCount=3", "config.CurrentUserRecord=9"}},
                      LockCase{"share_buffer_overflow", "lock=36", 4, "1", "0"},
                      LockCase{"invalid_handle", "lock=6", 4, "1", "0"},
                      // A Ctrl-C (raised at the door's unlock) ends the check where it is
                      // with 255, the door's code for a break, its vectors handed back.
                      LockCase{"ctrl_c_during_the_check", "break=1", 255, "1", "1"},
                      // A single node takes no lock, so file sharing is never asked.
                      LockCase{"single_node", "lock=1", 0, "0", "0", {"config.NodeCount=1"}}),
    [](const ::testing::TestParamInfo<LockCase>& p) { return std::string(p.param.Name); });

// The door and NGCHECK on the same set-up, one after the other in one
// DOSBox: NGCHECK's verdict is the door's end (its exit code told in
// NGCHECK's terms), and the lines it quotes are the lines the door left on
// the screen. HOOK, where a case has a script, answers both alike.
struct AgreeCase {
    const char* Name;
    std::vector<std::string> Args;   // mkbbs's, for C:\SL
    std::vector<std::string> Lines;  // DOS lines before both programs
    int DoorCode;
    int CheckCode;
    const char* Hook = "";
    bool DataDirectory = false;      // USER.SL2 and NODES.SL2 moved into C:\SL\DATA
    int UserBytes = -1;              // USER.SL2 cut to this size
    const char* Dir = "SL";          // the BBS directory under C: (CONFIG.SL2 there)
    const char* Data = "";           // USER.SL2 and NODES.SL2 moved here (a directory under C:)
};

std::ostream& operator<<(std::ostream& out, const AgreeCase& c) { return out << c.Name; }

// The lines after "The door would stop and show:", without their indent.
std::vector<std::string> QuotedLines(const std::vector<std::string>& report)
{
    std::vector<std::string> quoted;
    auto at = std::find(report.begin(), report.end(), "The door would stop and show:");
    if (at == report.end()) return quoted;
    for (++at; at != report.end() && at->rfind("  ", 0) == 0; ++at) quoted.push_back(at->substr(2));
    return quoted;
}

// The screen's rows that hold anything, without their trailing blanks.
std::vector<std::string> ShownLines(const std::string& dump)
{
    std::vector<std::string> shown;
    std::vector<std::string> rows = LinesOf(dump);
    rows.resize(25);
    for (std::string& row : rows) {
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty()) shown.push_back(row);
    }
    return shown;
}

class NgcheckAgrees : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(NgcheckAgrees, WithTheDoorOnTheSameSetUp)
{
    const AgreeCase& c = GetParam();
    TempDir root;
    ASSERT_TRUE(MakeSetUp(root.File(c.Dir), c.Args, DataDir(root, c.DataDirectory, c.Data), c.UserBytes));
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {NGCHECK_COM, HOOK_COM};
    if (c.CheckCode == 0) o.Keys = "x";  // the door that runs waits for a key after its screen
    if (*c.Hook != 0) o.Lines.push_back(std::string("HOOK ") + c.Hook + " >C:\\RUNNER\\HOOK.TXT");
    o.Lines.insert(o.Lines.end(), c.Lines.begin(), c.Lines.end());
    // NGCHECK first, as it writes nothing: the door after it meets the same files.
    o.Lines.push_back("NGCHECK >C:\\RUNNER\\REPORT.TXT");
    AddCodeLines(o.Lines, {1, 2, 4, 5}, "C:\\RUNNER\\CHECK.TXT");
    o.Lines.push_back("CLS");
    o.Lines.push_back("NODEGLAS");
    AddCodeLines(o.Lines, {1, 2}, "C:\\RUNNER\\DOOR.TXT");
    o.Lines.push_back("SCRDUMP C:\\RUNNER\\DOOR.BIN");
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    EXPECT_EQ(std::to_string(c.DoorCode), LastCode(root.File("RUNNER/DOOR.TXT")));
    EXPECT_EQ(std::to_string(c.CheckCode), LastCode(root.File("RUNNER/CHECK.TXT")));
    const std::string report = e2e::ReadWholeFile(root.File("RUNNER/REPORT.TXT"));
    const std::vector<std::string> quoted = QuotedLines(LinesOf(report));
    if (c.CheckCode == 0) {
        EXPECT_TRUE(quoted.empty()) << report;
        EXPECT_NE(std::string::npos, report.find("\r\nThe door would run.  Exit code 0.\r\n")) << report;
    } else {
        EXPECT_FALSE(quoted.empty()) << report;
        EXPECT_EQ(ShownLines(dosbox::DumpOf(root.File("RUNNER/DOOR.BIN"))), quoted) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Check, NgcheckAgrees,
    ::testing::Values(
        AgreeCase{"no_config", {"--no-config"}, {"cd \\SL"}, 0, 1},
        AgreeCase{"no_user_file", {"--no-user"}, {"cd \\SL"}, 0, 1},
        AgreeCase{"no_node_file", {"--no-nodes"}, {"cd \\SL"}, 0, 1},
        AgreeCase{"missing_data_directory", {"config.DataPath=C:\\SL\\DATA\\"}, {"cd \\SL"}, 0, 1},
        AgreeCase{"data_path_without_backslash", {"config.DataPath=C:\\SL\\DATA"}, {"cd \\SL"}, 0, 1, "", true},
        AgreeCase{"bbs_through_zared_without_data_path_drive", {"config.DataPath=\\SL\\DATA\\"},
                  {"set zared=C:\\SL"}, 0, 0, "", true},
        AgreeCase{"wrong_size", {"--config-size", "6859"}, {"cd \\SL"}, 1, 2},
        AgreeCase{"wrong_version", {"config.Version=199"}, {"cd \\SL"}, 1, 2},
        AgreeCase{"multinode_without_share", {"config.NodeCount=2"}, {"cd \\SL"}, 2, 4},
        AgreeCase{"multinode_on_dos_3_20", {"config.NodeCount=2"}, {"ver set 3 20", "cd \\SL"}, 2, 4},
        AgreeCase{"share_buffer_overflow", {"config.NodeCount=2"}, {"cd \\SL"}, 2, 4, "lock=36"},
        AgreeCase{"invalid_handle", {"config.NodeCount=2"}, {"cd \\SL"}, 2, 4, "lock=6"},
        AgreeCase{"node_record_past_the_end", {"config.NodeNumber=7"}, {"cd \\SL"}, 2, 5},
        AgreeCase{"caller_record_past_the_end", {"config.CurrentUserRecord=9"}, {"cd \\SL"}, 2, 5},
        AgreeCase{"user_file_shorter_than_its_header", {}, {"cd \\SL"}, 2, 5, "", false, 8},
        // The door grows the node file; NGCHECK holds the records and reads them back.
        AgreeCase{"short_node_file", {"--node-records", "1"}, {"cd \\SL"}, 0, 0},
        AgreeCase{"record_size_0", {"header.RecordSize=0"}, {"cd \\SL"}, 0, 0},
        AgreeCase{"node_record_read_refused", {}, {"cd \\SL"}, 2, 5, "read=5@128"},
        // A critical error answered Fail: the call comes back with 83 to both.
        AgreeCase{"critical_error_on_the_open", {}, {"cd \\SL"}, 0, 1, "critical=open:2"},
        AgreeCase{"critical_error_on_the_header_read", {"config.NodeCount=2"}, {"cd \\SL"}, 2, 5,
                  "critical=read:2@12"},
        // A trailing part of a record is written over by the first zero record.
        AgreeCase{"node_file_with_a_partial_record", {"--nodes-bytes", "130"}, {"cd \\SL"}, 0, 0},
        // 500 zero records held and the last of them read back (HOOK grants the locks).
        AgreeCase{"node_file_grown_for_500_nodes",
                  {"config.NodeCount=500", "config.NodeNumber=500", "--node-records", "1"}, {"cd \\SL"}, 0, 0,
                  "midnight=9999"},
        AgreeCase{"caller_record_past_4_gib", {"config.CurrentUserRecord=16777215"}, {"cd \\SL"}, 2, 5},
        AgreeCase{"zared_with_a_relative_data_path", {"config.DataPath=DATA\\"}, {"set zared=C:\\SL"}, 0, 1, "",
                  true},
        AgreeCase{"zared_of_60_characters", {"config.DataPath=" + std::string(LongData) + "\\"},
                  {"set zared=" + std::string(LongZared)}, 0, 0, "", false, -1, LongZaredDir, LongDataDir}),
    [](const ::testing::TestParamInfo<AgreeCase>& p) { return std::string(p.param.Name); });

// Every line of every stored report fits an 80-column screen: at most 79
// columns, so that the cursor never wraps on its own.
TEST(NgcheckReports, EveryLineWithin79Columns)
{
    size_t reports = 0;
    for (const auto& entry : fs::directory_iterator(REPORTS_DIR)) {
        if (entry.path().extension() != ".TXT") continue;
        ++reports;
        EXPECT_TRUE(LinesFit(e2e::ReadWholeFile(entry.path().string()))) << entry.path();
    }
    EXPECT_GE(reports, 29u);
}

// The check's platform alone (CHKPLAT.COM): a write is held where the same
// file's later reads and sizes see it, through any handle, a create is held
// in memory, the door's end comes back to the run, and the disk keeps what
// it had.
TEST(NgcheckPlatform, HoldsWritesAndCreatesAndWritesNothing)
{
    TempDir root;
    const std::string dir = root.File("BBS");
    fs::create_directory(dir);
    {
        FILE* f = fopen((dir + "/NODES.SL2").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        const std::string bytes(128, 'N');
        ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
        ASSERT_EQ(0, fclose(f));
    }
    const auto files = e2e::DirChecksums(dir);
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {CHKPLAT_COM};
    o.Lines = {"cd \\BBS", "CHKPLAT >C:\\RUNNER\\OUT.TXT"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    auto found = dosbox::Counts(e2e::ReadWholeFile(root.File("RUNNER/OUT.TXT")));
    const std::map<std::string, std::string> want = {
        {"open", "0"}, {"write", "0"}, {"size", "256"}, {"read", "0"}, {"read-written", "1"},
        {"second-size", "256"}, {"second-read-first", "1"}, {"second-read-written", "1"}, {"past-the-end", "100"},
        {"create", "0"}, {"new-size", "0"}, {"new-size-written", "3"}, {"new-read", "0"}, {"new-read-written", "1"},
        {"new-reopen", "0"}, {"new-reopen-size", "3"}, {"end-exit", "1"}, {"end-code", "7"}, {"disk-size", "128"},
        {"left-opened", "1"}, {"left-closed", "1"}};
    for (const auto& w : want) EXPECT_EQ(w.second, found[w.first]) << w.first;
    EXPECT_NE("0", found["events"]);
    EXPECT_EQ(files, e2e::DirChecksums(dir));
    EXPECT_FALSE(fs::exists(dir + "/NEW.SL2"));
}

// Without redirection DOS's own console output shows the report: each line
// once, not again through the console's copy.
TEST(NgcheckOnDos, OnTheConsoleOnceWithoutRedirection)
{
    TempDir root;
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {NGCHECK_COM};
    o.Lines = {"NGCHECK"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    EXPECT_EQ(1, r.ExitCode);
    const std::vector<std::string> rows = LinesOf(r.Dump);
    for (const std::string& line : {Version, std::string("  Could not open CONFIG.SL2")})
        EXPECT_EQ(1, std::count(rows.begin(), rows.begin() + 25, Padded(line))) << line << "\n" << r.Dump;
}

// The processor line on the processors DOSBox models. (DOSBox's 386 models
// let the alignment-check flag move as a 486 does, so they read as 486s.)
struct ProcessorCase {
    const char* CpuType;
    const char* Shown;
};

std::ostream& operator<<(std::ostream& out, const ProcessorCase& c) { return out << c.CpuType; }

class NgcheckProcessor : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(NgcheckProcessor, ClassFromTheFlags)
{
    const ProcessorCase& c = GetParam();
    TempDir root;
    dosbox::Options o;
    o.Dir = root.Path();
    o.Programs = {NGCHECK_COM};
    o.Lines = {"NGCHECK >C:\\RUNNER\\REPORT.TXT"};
    o.ConfigLines = {"[cpu]", "core=normal", std::string("cputype=") + c.CpuType};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    const std::vector<std::string> lines = LinesOf(e2e::ReadWholeFile(root.File("RUNNER/REPORT.TXT")));
    const std::string want = std::string("  Processor             ") + c.Shown;
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), want)) << e2e::ReadWholeFile(root.File("RUNNER/REPORT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Check, NgcheckProcessor,
                         ::testing::Values(ProcessorCase{"486_slow", "486"}, ProcessorCase{"pentium_slow", "Pentium"}),
                         [](const ::testing::TestParamInfo<ProcessorCase>& p) { return std::string(p.param.CpuType); });

}  // namespace
