// The DOS door on FreeDOS under qemu: a real kernel, its SHARE and a PC
// BIOS, with the DOSBox tier's fixtures and golden screens. Every test is
// one boot of several runs; the door runs under SPAWN, which reports its
// exit code and every interrupt vector it left moved, and LOCKLOG reports
// every region lock DOS answered.
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DoorScreens.h"
#include "FreeDos.h"
#include "harness/Terminal.h"

namespace {

using namespace doscheck;

const char* const Door = "SPAWN %RUNNER%\\NODEGLAS.COM";
const char* const Marker = "the door starts below";
const char* const EmptyRecord = "Current User    :                     Calls Made By You  : 0";

// The runs of one boot, each in a BBS directory of its own.
class Runs {
public:
    dosbox::Options& Add(const std::vector<std::string>& mkbbs)
    {
        Dirs.push_back(std::make_unique<e2e::TempDir>());
        EXPECT_TRUE(e2e::MakeBbs(Dirs.back()->Path(), mkbbs));
        Options.emplace_back();
        Options.back().Dir = Dirs.back()->Path();
        Before.push_back(e2e::DirChecksums(Options.back().Dir));
        return Options.back();
    }
    // The BBS files of run `i` as they were before the boot, RUNNER aside.
    std::map<std::string, std::string> FilesBefore(size_t i) const { return Before[i]; }
    std::map<std::string, std::string> FilesNow(size_t i) const
    {
        auto files = e2e::DirChecksums(Options[i].Dir);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind("RUNNER", 0) == 0 ? files.erase(it) : std::next(it);
        return files;
    }
    freedos::Boot Go(const freedos::Machine& m) const { return freedos::Run(m, Options); }

    std::vector<dosbox::Options> Options;

private:
    std::vector<std::unique_ptr<e2e::TempDir>> Dirs;
    std::vector<std::map<std::string, std::string>> Before;
};

std::string Describe(const freedos::Boot& boot)
{
    std::string s = std::to_string(boot.Seconds) + " s\n";
    for (const std::string& line : boot.Lines) s += line + "\n";
    return s + "qemu and mtools said:\n" + boot.Log;
}

std::string Describe(const freedos::Result& r)
{
    std::string s = "exit code " + std::to_string(r.ExitCode) + "\n" + r.Dump;
    for (const std::string& line : r.Marks) s += line + "\n";
    return s;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The door ran under SPAWN, ended with `code` and left every vector as it
// found it.
void ExpectDoorEnded(const freedos::Result& r, int code)
{
    EXPECT_TRUE(Has(r.Marks, "exit " + std::to_string(code) + " type 0")) << Describe(r);
    EXPECT_TRUE(Has(r.Marks, "vectors moved 0")) << Describe(r);
}

// A run under SHARE whose last line is SPAWN /F: the program under SPAWN
// ended with code 0, every vector back; SPAWN /L, when it `held` the
// header, got its lock and let it go; the header was free after (no handle
// open on it, no lock left in it).
void ExpectEndedFree(const freedos::Result& r, bool held)
{
    EXPECT_EQ(0, r.ExitCode) << "SPAWN /F: 0 free, 1 busy\n" << Describe(r);
    ExpectDoorEnded(r, 0);
    EXPECT_TRUE(Has(r.Marks, "free")) << Describe(r);
    if (held) {
        EXPECT_TRUE(Has(r.Marks, "held")) << Describe(r);
        EXPECT_TRUE(Has(r.Marks, "released")) << Describe(r);
    }
}

// The door was the run's last line: the run finished, and its batch saw
// the door's exit code. False when the run did not finish.
bool ExpectDoorLast(const freedos::Result& r, int code)
{
    EXPECT_TRUE(r.Finished) << Describe(r);
    if (!r.Finished) return false;
    EXPECT_EQ(code, r.ExitCode) << Describe(r);
    ExpectDoorEnded(r, code);
    return true;
}

// LOCKLOG's lines of a run: lock (true) or unlock, the region, DOS's code
// (0: done) and the tick.
struct Region {
    bool Lock;
    unsigned long At, Length;
    unsigned Code;
    unsigned Tick;
};

std::vector<Region> Regions(const std::vector<std::string>& marks)
{
    static const std::regex line(
        "5C al=0([01]) at=([0-9A-F]{8}) len=([0-9A-F]{8}) cf=([01]) ax=([0-9A-F]{4}) tick=([0-9A-F]{4})");
    std::vector<Region> out;
    std::smatch m;
    for (const std::string& s : marks) {
        if (!std::regex_match(s, m, line)) continue;
        out.push_back({m[1] == "0", std::stoul(m[2], nullptr, 16), std::stoul(m[3], nullptr, 16),
                       m[4] == "1" ? unsigned(std::stoul(m[5], nullptr, 16)) : 0u,
                       unsigned(std::stoul(m[6], nullptr, 16))});
    }
    return out;
}

// The trimmed rows of a dump after the marker line and above row `below`.
std::vector<std::string> AfterMarker(const std::string& dump, int below)
{
    std::vector<std::string> out;
    int marker = -1;
    for (int r = 0; r < 25; ++r) {
        std::string row = RowText(dump, r);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row == Marker) marker = r;
        else if (marker >= 0 && r < below) out.push_back(row);
    }
    if (marker < 0) return {"(no marker)"};
    return out;
}

bool ScreenHas(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }

class FreeDosTier : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (freedos::Folder().empty()) GTEST_SKIP() << freedos::Missing;
    }
};

// ---------------------------------------------------------------- golden screens

class GoldenOnFreeDos : public FreeDosTier, public ::testing::WithParamInterface<int> {};

// Two golden screens a boot, each cell for cell with the cursor: FILL
// leaves memory non-zero, the door paints, takes the waiting key and counts
// down, hands every vector back and changes no BBS file.
TEST_P(GoldenOnFreeDos, SameScreenCellForCell)
{
    const std::vector<GoldenCase>& all = GoldenCases();
    std::vector<GoldenCase> cases(all.begin() + 2 * GetParam(), all.begin() + 2 * GetParam() + 2);
    Runs runs;
    for (const GoldenCase& c : cases) {
        dosbox::Options& o = runs.Add(c.Args);
        o.Keys = "x";
        o.Lines = {"FILL", Door};
    }
    const LocalNow before = Now();
    const freedos::Boot boot = runs.Go({});
    const LocalNow after = Now();
    ASSERT_TRUE(boot.Finished) << Describe(boot);
    for (size_t i = 0; i < cases.size(); ++i) {
        const GoldenCase& c = cases[i];
        const freedos::Result& r = boot.Runs[i];
        SCOPED_TRACE(c.Name);
        if (!ExpectDoorLast(r, 0)) continue;
        ExpectGoldenScreen(c, r.Dump, r.CursorRow, r.CursorCol, before, after);
        EXPECT_EQ(runs.FilesBefore(i), runs.FilesNow(i));
    }
}

INSTANTIATE_TEST_SUITE_P(StatusScreen, GoldenOnFreeDos, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return "boot" + std::to_string(p.param + 1); });

// ---------------------------------------------------------------- early ends

// The ends before the screen, in one boot without SHARE: the lines, the exit
// code, the BBS files as they were, every vector handed back. Then a
// DataPath on B:, a floppy drive whose disk the run takes out before DOS
// first reads it (qemu's monitor ejects it while the batch pauses): DOS
// raises a critical error on the open of USER.SL2 (SPAWN /C, asked the
// same afterwards, counts the critical errors its own handler answers), the
// door answers Fail and says it could not open the files, with no prompt;
// NGCHECK shows the failed open and the code DOS gave.
TEST_F(FreeDosTier, EarlyEndsAndACriticalErrorOnAnEmptyDrive)
{
    std::vector<EarlyEnd> cases;
    for (const EarlyEnd& c : EarlyEnds())
        if (c.Setup.empty()) cases.push_back(c);
    cases.push_back(EarlyEnd{"critical_error_on_an_empty_drive", {"config.DataPath=B:\\"}, 0,
                             {"Could not open CONFIG.SL2"}});
    Runs runs;
    for (const EarlyEnd& c : cases) runs.Add(c.Args).Lines = {std::string("ECHO ") + Marker, Door};
    runs.Options.back().Lines.insert(runs.Options.back().Lines.begin(),
                                     {"SPAWN /M monitor eject -f floppy1", "PAUSE > NUL"});
    runs.Add({"config.DataPath=B:\\"}).Lines = {"NGCHECK > %RUNNER%\\REPORT.TXT"};
    runs.Add({}).Lines = {"SPAWN /C B:\\USER.SL2"};
    freedos::Machine m;
    m.DriveB = true;
    const freedos::Boot boot = runs.Go(m);
    ASSERT_TRUE(boot.Finished) << Describe(boot);
    for (size_t i = 0; i < cases.size(); ++i) {
        const EarlyEnd& c = cases[i];
        const freedos::Result& r = boot.Runs[i];
        SCOPED_TRACE(c.Name);
        if (!ExpectDoorLast(r, c.Code)) continue;
        EXPECT_EQ(c.Lines, AfterMarker(r.Dump, r.CursorRow)) << Describe(r);
        EXPECT_EQ(0, r.CursorCol);
        for (const char* prompt : {"Abort", "Retry", "Fail"}) EXPECT_FALSE(ScreenHas(r.Dump, prompt)) << r.Dump;
        EXPECT_EQ(runs.FilesBefore(i), runs.FilesNow(i));
    }
    const freedos::Result& check = boot.Runs[cases.size()];
    EXPECT_EQ(1, check.ExitCode) << Describe(check);
    const std::string report = e2e::ReadWholeFile(runs.Options[cases.size()].Dir + "/RUNNER/REPORT.TXT");
    EXPECT_TRUE(std::regex_search(report, std::regex("Open +\"B:\\\\USER.SL2\": DOS error [0-9]+"))) << report;
    EXPECT_FALSE(ScreenHas(check.Dump, "Abort")) << check.Dump;
    const freedos::Result& control = boot.Runs.back();
    ASSERT_GE(control.Marks.size(), 2u) << Describe(control);
    printf("SPAWN /C B:\\USER.SL2: %s, %s\n", control.Marks[0].c_str(), control.Marks[1].c_str());
    EXPECT_NE("critical 0", control.Marks[0]) << Describe(control);
    EXPECT_EQ(0u, control.Marks[1].rfind("open error ", 0)) << Describe(control);
}

// Multinode on DOS 3.20 (the kernel's VERSION=3.20): the door's line and
// exit code 2, before any lock.
TEST_F(FreeDosTier, MultinodeOnDos320)
{
    const EarlyEnd& c = EarlyEnds().back();
    ASSERT_EQ(std::string("multinode_on_dos_3_20"), c.Name);
    Runs runs;
    runs.Add(c.Args).Lines = {std::string("ECHO ") + Marker, Door};
    freedos::Machine m;
    m.Version = "3.20";
    m.Start = {"SHARE"};
    const freedos::Boot boot = runs.Go(m);
    ASSERT_TRUE(boot.Finished) << Describe(boot);
    const freedos::Result& r = boot.Runs[0];
    ASSERT_TRUE(ExpectDoorLast(r, c.Code));
    EXPECT_EQ(c.Lines, AfterMarker(r.Dump, r.CursorRow)) << Describe(r);
    EXPECT_TRUE(Regions(r.Marks).empty()) << Describe(r);
    EXPECT_EQ(runs.FilesBefore(0), runs.FilesNow(0));
}

// ---------------------------------------------------------------- SHARE

// Under SHARE: the door locks the header and unlocks it, DOS granting both,
// paints the caller's account and leaves the file free (no handle open, no
// lock left: SPAWN /F opens it deny-all and locks it whole). NGCHECK with
// the header held by another program (SPAWN /L): the 46 refused tries, and
// its report of both of the other node's choices, as the DOSBox tier's
// report of the same set-up under a hook that refuses the lock and the
// header's read as SHARE does.
TEST_F(FreeDosTier, MultinodeUnderShare)
{
    Runs runs;
    dosbox::Options& door = runs.Add({"config.NodeCount=2", "config.DelayMethod=0", "--node-records", "3"});
    door.Keys = "x";
    door.Lines = {Door, "SPAWN /F USER.SL2"};
    dosbox::Options& check = runs.Add({"config.NodeCount=3"});
    check.Lines = {"SPAWN /L USER.SL2 C:\\BIN\\NGCHECK.COM > %RUNNER%\\REPORT.TXT", "SPAWN /F USER.SL2"};
    freedos::Machine m;
    m.Start = {"SHARE", "LOCKLOG"};
    const LocalNow before = Now();
    const freedos::Boot boot = runs.Go(m);
    const LocalNow after = Now();
    ASSERT_TRUE(boot.Finished) << Describe(boot);

    const freedos::Result& r = boot.Runs[0];
    ASSERT_TRUE(r.Finished) << Describe(r);
    ExpectEndedFree(r, false);
    const std::vector<Region> regions = Regions(r.Marks);
    ASSERT_EQ(4u, regions.size()) << Describe(r);  // the door's lock and unlock, SPAWN /F's
    EXPECT_TRUE(regions[0].Lock);
    EXPECT_FALSE(regions[1].Lock);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0u, regions[size_t(i)].At);
        EXPECT_EQ(12u, regions[size_t(i)].Length);
        EXPECT_EQ(0u, regions[size_t(i)].Code);
    }
    std::vector<e2e::Mask> masks = CheckVariableCells(r.Dump, before, after);
    masks.push_back({CountdownRow, CountdownRow + 1, 0, 80});
    EXPECT_TRUE(e2e::CompareDumps(e2e::ReadWholeFile(e2e::GoldenPath("status_normal.dump")), r.Dump, masks))
        << Describe(r);
    ExpectCountdown(r.Dump);
    EXPECT_EQ(runs.FilesBefore(0), runs.FilesNow(0));

    const freedos::Result& c = boot.Runs[1];
    ASSERT_TRUE(c.Finished) << Describe(c);
    ExpectEndedFree(c, true);
    int refused = 0;
    for (const Region& g : Regions(c.Marks)) refused += g.Lock && g.Code == 33 && g.At == 0 && g.Length == 12;
    EXPECT_EQ(46, refused) << Describe(c);
    // The report as the DOSBox tier's, but for the machine's own lines.
    auto withoutMachine = [](const std::string& report, bool version) {
        std::istringstream in(report);
        std::string line, out;
        if (version) std::getline(in, line);
        while (std::getline(in, line))
            if (line.rfind("  DOS version", 0) != 0 && line.rfind("  Processor", 0) != 0 &&
                line.rfind("  Current directory", 0) != 0)
                out += line + "\n";
        return out;
    };
    const std::string report = e2e::ReadWholeFile(runs.Options[1].Dir + "/RUNNER/REPORT.TXT");
    const std::string golden =
        e2e::ReadWholeFile(std::string(REPORTS_DIR) + "/lock_and_header_held_by_another_node.TXT");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(withoutMachine(golden, false), withoutMachine(report, true)) << report;
    EXPECT_EQ(runs.FilesBefore(1), runs.FilesNow(1));
}

// A header held by another program under SHARE (SPAWN /L locks it and starts
// the door): 46 tries, each refused with 33, about ten ticks apart; the LOCK
// line (HOOK, counting and passing every lock to DOS, keeps the screen as it
// stood at the door's clear); the screen with the caller's account empty;
// exit code 0; the header free after it.
TEST_F(FreeDosTier, HeaderHeldByAnotherProgramUnderShare)
{
    Runs runs;
    dosbox::Options& o = runs.Add({"config.NodeCount=2", "config.DelayMethod=0"});
    o.Keys = "x";
    o.Programs = {HOOK_COM};
    // HOOK after the batch's CLS, which FreeCOM makes through INT 10h too.
    o.Lines = {"HOOK pass > %RUNNER%\\HOOK.TXT", std::string("ECHO ") + Marker,
               "SPAWN /L USER.SL2 %RUNNER%\\NODEGLAS.COM", "HOOK /S %RUNNER%\\FIRST.BIN", "SPAWN /F USER.SL2"};
    freedos::Machine m;
    m.Start = {"SHARE", "LOCKLOG"};
    const freedos::Boot boot = runs.Go(m);
    ASSERT_TRUE(boot.Finished) << Describe(boot);
    const freedos::Result& r = boot.Runs[0];
    ASSERT_TRUE(r.Finished) << Describe(r);
    ExpectEndedFree(r, true);

    // SPAWN's grant, the door's tries, SPAWN's release, SPAWN /F's pair.
    const std::vector<Region> regions = Regions(r.Marks);
    ASSERT_EQ(46u + 4u, regions.size()) << Describe(r);
    std::vector<unsigned> gaps;
    for (size_t i = 1; i <= 46; ++i) {
        const Region& g = regions[i];
        EXPECT_TRUE(g.Lock && g.At == 0 && g.Length == 12 && g.Code == 33) << "try " << i;
        if (i > 1) gaps.push_back((g.Tick - regions[i - 1].Tick) & 0xFFFF);
    }
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], 9u) << "between try " << i + 1 << " and " << i + 2;
        EXPECT_LE(gaps[i], 11u) << "between try " << i + 1 << " and " << i + 2;
    }
    EXPECT_FALSE(regions[47].Lock);  // SPAWN's release: the door unlocked nothing
    EXPECT_EQ(0u, regions[47].Code);

    int firstRow = -1;
    const std::string first = dosbox::DumpOf(o.Dir + "/RUNNER/FIRST.BIN", &firstRow);
    EXPECT_EQ(std::vector<std::string>{"LOCK Error 33 on file USER.SL2"}, AfterMarker(first, firstRow)) << first;
    EXPECT_TRUE(ScreenHas(r.Dump, EmptyRecord)) << r.Dump;
    EXPECT_TRUE(ScreenHas(r.Dump, "Press Any Key To Continue")) << r.Dump;
    ExpectCountdown(r.Dump);
    EXPECT_EQ(runs.FilesBefore(0), runs.FilesNow(0));
}

}  // namespace
