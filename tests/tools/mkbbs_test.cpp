// mkbbs: the refusal to overwrite a BBS, the checks of booleans and dates,
// and the inspect mode that shows a BBS's files as the door reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tools/ToolRun.h"

namespace {

using tools::RunTool;
using tools::ScratchDir;
using tools::ToolResult;

// The arguments are taken by value so that the program path can go in front, where RunTool expects
// argv[0]. ZARED is removed from the child so that the developer's own setting cannot lead the
// tool to another BBS. RunTool unsets before it sets, so a test can still pass a ZARED of its own
// through env.
ToolResult Mkbbs(std::vector<std::string> args,
                 const std::vector<std::pair<std::string, std::string>>& env = {})
{
    args.insert(args.begin(), MKBBS_BIN);
    return RunTool(args, env, {"ZARED"});
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a wrong size
// or content in the caller's check. Callers that cut out a piece with substr assert the tool's
// exit code first, because substr throws when the start lies past the end.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the tool is started.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Counts direct entries only, whatever their kind; a subdirectory counts as one.
size_t Entries(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST(Mkbbs, RefusesADirectoryThatHoldsBbsFilesUnlessForced)
{
    struct Case {
        const char* Existing;  // a file already in the directory, or null
        bool Force;
        bool Written;
    };
    // The lower and mixed case names show that existing BBS files are recognised whatever their
    // case, while an unrelated README does not stop the tool. Rows that expect a refusal must name
    // a file, since the checks below search the output for it.
    const Case cases[] = {
        {nullptr, false, true},      {"README", false, true},      {"CONFIG.SL2", false, false},
        {"user.sl2", false, false},  {"Nodes.Sl2", false, false},  {"CHAT.SL2", false, false},
        {"CONFIG.SL2", true, true},  {"user.sl2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Existing ? c.Existing : "(empty)") + (c.Force ? " --force" : ""));
        ScratchDir dir;
        if (c.Existing != nullptr) WriteAll(dir / c.Existing, "keep");
        std::vector<std::string> args{dir.Path};
        if (c.Force) args.push_back("--force");
        const ToolResult r = Mkbbs(args);
        if (c.Written) {
            EXPECT_EQ(0, r.Code) << r.Output;
            // In the forced CONFIG.SL2 row the file held the four bytes "keep", so the full size
            // also proves that it was replaced.
            EXPECT_EQ(6858u, ReadAll(dir / "CONFIG.SL2").size());
        } else {
            // Exit code 2 is the refusal, and the message must name both the file in the way and
            // the option that overrides it.
            EXPECT_EQ(2, r.Code) << r.Output;
            EXPECT_NE(std::string::npos, r.Output.find(c.Existing)) << r.Output;
            EXPECT_NE(std::string::npos, r.Output.find("--force")) << r.Output;
            EXPECT_EQ("keep", ReadAll(dir / c.Existing));
            EXPECT_EQ(1u, Entries(dir.Path));  // nothing written beside it
        }
    }
}

TEST(Mkbbs, ChecksBooleansAndDatesAsSuch)
{
    struct Case {
        const char* Arg;
        // This field selects the branch in the loop: with a text the run must fail, with null the
        // bytes in Stored are compared.
        const char* Refusal;  // part of the message, or null when the value is written
        const char* Stored;   // the bytes written at the field, when written
    };
    // A date is stored as three bytes, year minus 1900, month and day, so 94/12/31 becomes 5e 0c
    // 1f. Year 100 is 2000, a leap year, and takes February 29; year 200 is 2100, which is not,
    // and refuses it. All zeros is accepted as a whole, though a zero month or day in another date
    // is refused. A boolean keeps the byte given, so 2 is stored as 2 and not turned into 1.
    const Case cases[] = {
        {"config.AnsiMode=true", nullptr, "\x01"},
        {"config.AnsiMode=false", nullptr, "\x00"},
        {"config.AnsiMode=2", nullptr, "\x02"},
        {"config.AnsiMode=maybe", "a boolean is true, false or a byte value 0..255, got 'maybe'", nullptr},
        {"config.AnsiMode=256", "a boolean is true, false or a byte value", nullptr},
        {"user.FirstCallDate=94/12/31", nullptr, "\x5e\x0c\x1f"},
        {"user.FirstCallDate=0/0/0", nullptr, "\x00\x00\x00"},
        {"user.FirstCallDate=96/2/29", nullptr, "\x60\x02\x1d"},
        {"user.FirstCallDate=100/2/29", nullptr, "\x64\x02\x1d"},  // 2000
        {"user.FirstCallDate=94/13/1", "month 13 in '94/13/1' is not 1..12", nullptr},
        {"user.FirstCallDate=94/0/1", "month 0 in '94/0/1' is not 1..12", nullptr},
        {"user.FirstCallDate=94/4/31", "day 31 in '94/4/31' is not 1..30 for month 4 of 1994", nullptr},
        {"user.FirstCallDate=94/2/29", "is not 1..28 for month 2 of 1994", nullptr},
        {"user.FirstCallDate=200/2/29", "is not 1..28 for month 2 of 2100", nullptr},
        {"user.FirstCallDate=94/1/0", "day 0 in '94/1/0'", nullptr},
        {"user.FirstCallDate=255/255/255", "month 255", nullptr},
        {"user.FirstCallDate=94/12", "a date is Y/M/D", nullptr},
        {"user.FirstCallDate=94/1/2/3", "a date is Y/M/D", nullptr},
        {"user.FirstCallDate=94/-1/2", "three numbers 0..255", nullptr},
        {"user.FirstCallDate=94/1/256", "three numbers 0..255", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arg);
        ScratchDir dir;
        const ToolResult r = Mkbbs({dir.Path, c.Arg});
        if (c.Refusal != nullptr) {
            EXPECT_EQ(2, r.Code);
            EXPECT_NE(std::string::npos, r.Output.find(c.Refusal)) << r.Output;
            // The refusal has to speak of a boolean or a date; the wording for plain integers
            // would mislead the user about what the field takes.
            EXPECT_EQ(std::string::npos, r.Output.find("not an integer")) << r.Output;
            // A refused argument must leave the directory empty, with no half-made BBS behind.
            EXPECT_EQ(0u, Entries(dir.Path));
            continue;
        }
        // Stops the test here on failure, because the file read below might not exist.
        ASSERT_EQ(0, r.Code) << r.Output;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool config = std::string(c.Arg).rfind("config.", 0) == 0;
        const std::string bytes = ReadAll(dir / (config ? "CONFIG.SL2" : "USER.SL2"));
        // In USER.SL2 the first record follows 256 bytes of header, and the field lies 74 bytes
        // into the record, giving byte 330.
        const size_t at = config ? 693 : 256 + 74;  // AnsiMode; the caller's FirstCallDate
        const size_t len = config ? 1 : 3;
        // The length is passed because the expected bytes may be zeros; built from the pointer
        // alone, the string would end at the first of them.
        EXPECT_EQ(std::string(c.Stored, len), bytes.substr(at, len));
    }
    // Any three bytes when asked for.
    ScratchDir dir;
    // The same date is refused in the table above for its month 255, so it is the option that lets
    // it through.
    ASSERT_EQ(0, Mkbbs({dir.Path, "--allow-odd-dates", "user.FirstCallDate=255/255/255"}).Code);
    EXPECT_EQ("\xff\xff\xff", ReadAll(dir / "USER.SL2").substr(256 + 74, 3));
}

// The value column of the line for `field` in the section that starts with
// `section` (the first such line after it).
std::string ValueOf(const std::string& out, const std::string& section, const std::string& field)
{
    // The first match of the section text counts, and the search runs on to the end of the output,
    // not just to the end of that section. Callers therefore need a text specific enough to land
    // on the right heading, such as "record 2 at byte 256" for a node record.
    size_t from = out.find(section);
    // Failures come back as a readable text instead of an exception, so the caller's expectation
    // fails and prints the reason.
    if (from == std::string::npos) return "(no section " + section + ")";
    std::istringstream lines(out.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string offset, name;
        // A field line begins with its offset and then its name, so comparing the second word
        // skips headings and other prose. The whole line is returned, which lets callers check
        // offset, type and value together.
        words >> offset >> name;
        if (name == field) return line;
    }
    return "(no field " + field + ")";
}

TEST(MkbbsInspect, ShowsEveryFieldOfTheFilesWithItsOffset)
{
    ScratchDir dir;
    // The values are chosen to be told apart from defaults and to strain the printing: negative
    // numbers, a boolean of 7, a backslash in a name, a day that does not exist and a string
    // length of 70 in a room of 64. The record size and data offset are unusual too, so an
    // inspector that assumed 256 for either would show the wrong bytes.
    ASSERT_EQ(0, Mkbbs({dir.Path, "config.NodeCount=2", "config.NodeNumber=2", "config.AnsiMode=0",
                        "config.ColorMode=7", "config.CurrentUserRecord=2", "config.Version=-5",
                        "header.RecordSize=240", "header.DataOffset=300", "user.Name=Zed\\e",
                        "user.Calls=-7", "user.ExpirationDate=0/0/0", "--users", "3",
                        "--allow-odd-dates", "user.LastCallDate=94/2/30", "user.Phone.len=70",
                        "node0.Activity=9", "node0.TotalCalls=4096"})
                     .Code);
    const ToolResult r = Mkbbs({"--inspect", dir.Path});
    // Version -5 is one the door refuses: every field is shown all the same.
    ASSERT_EQ(1, r.Code) << r.Output;
    const std::string& o = r.Output;
    EXPECT_NE(std::string::npos, o.find("CONFIG.SL2: DOS path CONFIG.SL2, host path " + dir.Path +
                                        "/CONFIG.SL2, 6858 bytes"))
        << o;
    // The size follows from the header values set above: 300 bytes before the data and 3 records
    // of 240 make 1020.
    EXPECT_NE(std::string::npos, o.find("USER.SL2: DOS path USER.SL2, host path " + dir.Path +
                                        "/USER.SL2, 1020 bytes"))
        << o;
    struct Row {
        const char* Section;
        const char* Field;
        const char* Line;  // offset, type and value as printed
    };
    // Offsets count from the start of the record or header, not of the file. A string takes one
    // length byte plus its room, so SystemName at 0 with room 56 puts NodeNumber at 57. Dates
    // appear as stored, year first, and then as shown, month first. The Phone row stops after the
    // first byte past the text, because its stored length reaches beyond the number; the length
    // remark is checked separately below.
    const Row rows[] = {
        {"CONFIG.SL2:", "SystemName", "0  SystemName         string, room 56      \"Harbour Lights BBS\" (length 18)"},
        {"CONFIG.SL2:", "NodeNumber", "57  NodeNumber         16-bit signed        2"},
        {"CONFIG.SL2:", "Version", "61  Version            16-bit signed        -5"},
        {"CONFIG.SL2:", "AnsiMode", "693  AnsiMode           boolean              false (0)"},
        {"CONFIG.SL2:", "ColorMode", "694  ColorMode          boolean              true (7)"},
        {"CONFIG.SL2:", "DelayMethod", "816  DelayMethod        byte                 2"},
        {"  header", "RecordSize", "2  RecordSize         16-bit unsigned      240"},
        {"  header", "DataOffset", "4  DataOffset         32-bit signed        300"},
        {"record 2", "Name", "17  Name               string, room 56      \"Zed\\e\" (length 4)"},
        {"record 2", "Calls", "82  Calls              32-bit signed        -7"},
        {"record 2", "Phone", "123  Phone              string, room 64      \"203-555-0147\\x00"},
        {"record 2", "LastCallDate", "77  LastCallDate       date                 94/2/30, shown 2/30/94 (not a calendar date)"},
        {"record 2", "ExpirationDate", "215  ExpirationDate     date                 0/0/0, shown 0/0/0"},
        {"record 2", "DownloadBytes", "228  DownloadBytes      32-bit signed        5326848"},
        {"record 0 at byte 0", "TotalCalls", "0  TotalCalls         32-bit signed        4096"},
        {"record 0 at byte 0", "Activity", "111  Activity           byte                 9 (\"Not Available\")"},
        {"record 2 at byte 256 (this node's)", "Activity", "111  Activity           byte                 0 (\"Using Main Program\")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Section) + " " + row.Field);
        const std::string line = ValueOf(o, row.Section, row.Field);
        // A substring match leaves room for indentation before the offset and for remarks after
        // the value.
        EXPECT_NE(std::string::npos, line.find(row.Line)) << line;
    }
    EXPECT_NE(std::string::npos, o.find("(length 70, more than its room of 64)")) << o;
    EXPECT_NE(std::string::npos, o.find("3 records of 240 bytes from byte 300")) << o;
    // Record n starts at DataOffset + (n - 1) * RecordSize, so record 2 starts at 300 + 240 = 540
    // and its last byte is 779.
    EXPECT_NE(std::string::npos, o.find("record 2 (config.CurrentUserRecord, the caller's), bytes 540 to 779"))
        << o;
    // Every field of the layouts is shown.
    for (const char* f : {"SystemName", "NodeCount", "DataPath", "ChatPath", "CurrentUserRecord",
                          "LastFileArea", "SysopAvailable", "Word0", "Tail", "FirstCallDate",
                          "Location", "LastSubboard", "PageLength", "SubboardAccess", "FileAccess",
                          "DailyTimeLimit", "SessionTimeLimit", "UploadBytes"}) {
        // The blanks on both sides make the whole name match, so a longer field name that merely
        // contains this one does not count.
        EXPECT_NE(std::string::npos, o.find(std::string("  ") + f + " ")) << f;
    }

    // Another record on request.
    const ToolResult other = Mkbbs({"--inspect", dir.Path, "--user", "1"});
    EXPECT_EQ(1, other.Code);  // Version -5 still
    EXPECT_NE(std::string::npos, ValueOf(other.Output, "record 1,", "Name").find("\"Ansel Pruitt\""))
        << other.Output;
}

TEST(MkbbsInspect, FollowsTheDataPathAndSaysWhatIsMissing)
{
    ScratchDir root;
    const std::string bbs = root / "bbs", drive = root / "drive";
    // The BBS is split in two: this directory gets the configuration, whose DataPath points to
    // drive D:, and the next call puts the user and node files under the directory that stands for
    // that drive.
    ASSERT_EQ(0, Mkbbs({bbs, "--no-user", "--no-nodes", "config.DataPath=D:\\SL\\DATA\\"}).Code);
    // The directories are written as Sl/data while the DataPath says SL\DATA, so the files are
    // found only if the lookup ignores case.
    ASSERT_EQ(0, Mkbbs({drive + "/Sl/data", "--no-config", "user.Name=Drive Caller"}).Code);

    struct Case {
        std::vector<std::string> Args;
        std::vector<std::pair<std::string, std::string>> Env;
        int Code;
        std::vector<std::string> Says;
    };
    // With the drive mapped, both data files are found through it. Without the mapping, USER.SL2
    // is reported with the missing setting and NODES.SL2 is looked for under its bare name beside
    // the configuration, where it was never written. Record 4 would start at 256 + 3 * 256 = 1024,
    // exactly the size of the file, so it is the first record that is not there.
    const std::vector<Case> cases = {
        {{}, {{"NODEGLASS_DRIVE_D", drive}}, 0,
         {"USER.SL2: DOS path D:\\SL\\DATA\\USER.SL2, host path " + drive + "/Sl/data/USER.SL2, 1024 bytes",
          "NODES.SL2: DOS path D:\\SL\\DATA\\NODES.SL2, host path " + drive + "/Sl/data/NODES.SL2, 256 bytes",
          "\"Drive Caller\""}},
        {{}, {}, 1,
         {"USER.SL2: DOS path D:\\SL\\DATA\\USER.SL2: drive D: has no setting NODEGLASS_DRIVE_D",
          "NODES.SL2: DOS path NODES.SL2, host path " + bbs + "/NODES.SL2: No such file or directory"}},
        {{"--user", "4"}, {{"NODEGLASS_DRIVE_D", drive}}, 1,
         {"record 4, bytes 1024 to 1279 of the file", "not in the file: it holds records 1 to 3"}},
    };
    for (const Case& c : cases) {
        // Only the middle case has no environment, so that is tested first; the other two differ
        // in their arguments.
        SCOPED_TRACE(c.Env.empty() ? "no drive setting" : c.Args.empty() ? "mapped" : "record 4");
        std::vector<std::string> args{"--inspect", bbs};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ToolResult r = Mkbbs(args, c.Env);
        EXPECT_EQ(c.Code, r.Code) << r.Output;
        for (const std::string& s : c.Says) EXPECT_NE(std::string::npos, r.Output.find(s)) << s << "\n" << r.Output;
    }

    // No CONFIG.SL2: the ZARED directory, as the door looks there next.
    ScratchDir empty;
    // This env entry survives the removal of ZARED in Mkbbs, because the child sets it afterwards.
    const ToolResult viaZared = Mkbbs({"--inspect", empty.Path}, {{"ZARED", bbs}});
    // The DOS path joins the ZARED value and the file name with a backslash, the host path with a
    // slash.
    EXPECT_NE(std::string::npos, viaZared.Output.find("CONFIG.SL2: DOS path " + bbs + "\\CONFIG.SL2, host path " +
                                                      bbs + "/CONFIG.SL2, 6858 bytes"))
        << viaZared.Output;
    // With no ZARED either, the report falls back to the directory that was asked for and gives
    // the reason the file could not be opened.
    const ToolResult none = Mkbbs({"--inspect", empty.Path});
    EXPECT_EQ(1, none.Code);
    EXPECT_NE(std::string::npos, none.Output.find("CONFIG.SL2: DOS path CONFIG.SL2, host path " + empty.Path +
                                                  "/CONFIG.SL2: No such file or directory"))
        << none.Output;
}

// The door's checks of CONFIG.SL2, as the door makes them: the size first
// (before the file is opened), then the Version. A refused file gets the
// door's own message, the check that failed and exit code 1; the rest of
// the BBS is shown all the same.
TEST(MkbbsInspect, AppliesTheDoorsChecksOfTheConfiguration)
{
    // The text ends at the open parenthesis so that a row can add the name of the failed check.
    // The rows that pass use it as it stands for the text that must not appear.
    const char* const Refused = "the door refuses this CONFIG.SL2 (";
    const char* const Message = "it shows \"Version mismatch -- Please run CONFIG program\" and ends with exit code 1";
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int Code;
        std::vector<std::string> Says;
        const char* Never;  // a text that must not be printed
    };
    // The rows sit on both sides of each limit: Version 200 and 199, and sizes one below and one
    // above 6858. When size and Version are both wrong, only the size check is named as the
    // reason, because the door stops there. At 40 bytes the file ends before offset 61, so there
    // is no Version to report at all.
    const Case cases[] = {
        {"a good one", {}, 0,
         {"size check: 6858 bytes, the door wants exactly 6858: passed",
          "version check: Version 225, the door wants at least 200: passed"},
         Refused},
        {"Version 200, the lowest taken", {"config.Version=200"}, 0,
         {"version check: Version 200, the door wants at least 200: passed"}, Refused},
        {"Version 199", {"config.Version=199"}, 1,
         {"size check: 6858 bytes, the door wants exactly 6858: passed",
          "version check: Version 199, the door wants at least 200: FAILED",
          std::string(Refused) + "version check): " + Message},
         nullptr},
        {"a negative Version", {"config.Version=-1"}, 1,
         {"version check: Version -1, the door wants at least 200: FAILED"}, nullptr},
        {"one byte short", {"--config-size", "6857"}, 1,
         {"size check: 6857 bytes, the door wants exactly 6858: FAILED",
          "version check: not reached, the door stops at the size check (Version 225, at least 200 wanted)",
          std::string(Refused) + "size check): " + Message},
         nullptr},
        {"one byte long, Version 199 too", {"--config-size", "6859", "config.Version=199"}, 1,
         {"size check: 6859 bytes, the door wants exactly 6858: FAILED",
          "version check: not reached, the door stops at the size check (Version 199, at least 200 wanted)",
          std::string(Refused) + "size check): "},
         nullptr},
        {"too short to hold the Version", {"--config-size", "40"}, 1,
         {"size check: 40 bytes, the door wants exactly 6858: FAILED",
          "version check: the file ends before Version (offset 61), the door wants at least 200",
          std::string(Refused) + "size check): "},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        std::vector<std::string> args{dir.Path};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // Writing must succeed even for a configuration the door would refuse; the failure belongs
        // to the inspect run that follows.
        ASSERT_EQ(0, Mkbbs(args).Code);
        const ToolResult r = Mkbbs({"--inspect", dir.Path});
        EXPECT_EQ(c.Code, r.Code) << r.Output;
        for (const std::string& s : c.Says) EXPECT_NE(std::string::npos, r.Output.find(s)) << s << "\n" << r.Output;
        // Rows with a null here expect the refusal, so they have no forbidden text to look for.
        if (c.Never != nullptr) {
            EXPECT_EQ(std::string::npos, r.Output.find(c.Never)) << r.Output;
        }
        // The other files are still shown.
        EXPECT_NE(std::string::npos, r.Output.find("USER.SL2: DOS path USER.SL2")) << r.Output;
    }
}

}  // namespace
