// The start-up's processor check and the DOS services' own rules, on the
// real DOS and BIOS services DOSBox gives: the check's decision on the
// answers of each processor (CPUCHK runs the same check on modelled FLAGS
// and shift answers; DOSBox itself is a 386 or later), the search's
// transfer area, the environment lookup, the largest memory block and the
// size catch-up in pieces (SVCCHK). The version banner each program opens
// with, as TYPE shows it.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "DosBox.h"
#include "DoorScreens.h"
#include "harness/Terminal.h"

namespace {

using e2e::TempDir;

std::string Describe(const dosbox::Result& r)
{
    return "exit code " + std::to_string(r.ExitCode) + "\n" + r.Dump + "DOSBox said:\n" + r.Log;
}

std::string Row(const std::string& dump, int row)
{
    std::string line = doscheck::RowText(dump, row);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

struct CpuCase {
    const char* Name;
    char Model;
    int Code;
    const char* Line;
};

class CpuCheckOnDos : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuCheckOnDos, LineAndExitCode)
{
    const CpuCase& c = GetParam();
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {dosbox::ProgramCom("CPUCHK")};
    o.Lines = {std::string("CPUCHK ") + c.Model};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(c.Code, r.ExitCode) << Describe(r);
    EXPECT_EQ(c.Line, Row(r.Dump, 0)) << Describe(r);
    EXPECT_EQ("", Row(r.Dump, 1)) << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, CpuCheckOnDos,
    ::testing::Values(
        CpuCase{"i8086", '0', 3, "Nodeglass needs an 80386 or later processor; this one is an 8086 or 8088."},
        CpuCase{"i80186", '1', 3, "Nodeglass needs an 80386 or later processor; this one is an 80186 or 80188."},
        CpuCase{"i80286", '2', 3, "Nodeglass needs an 80386 or later processor; this one is an 80286."},
        CpuCase{"i80386", '3', 0, "386 or later"}),
    [](const ::testing::TestParamInfo<CpuCase>& p) { return std::string(p.param.Name); });

struct ServiceCase {
    const char* Name;
    const char* Mode;
    int Code;
};

class ServicesOnDos : public ::testing::TestWithParam<ServiceCase> {};

// SVCCHK's exit code is the first step that went wrong (M: 203 when none).
TEST_P(ServicesOnDos, AsDosKeepsThem)
{
    const ServiceCase& c = GetParam();
    TempDir dir;
    std::ofstream(dir.File("DATA.BIN"), std::ios::binary) << std::string(100, 'd');
    std::string big;
    for (int i = 0; i < 30100; ++i) big += char(i * 7 + i / 256);
    std::ofstream(dir.File("BIG.DAT"), std::ios::binary) << big;
    std::ofstream(dir.File("SMALL.DAT"), std::ios::binary) << big.substr(0, 100);
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {dosbox::ProgramCom("SVCCHK")};
    o.Lines = {"SET NGTEST=abc", std::string("SVCCHK ") + c.Mode};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    EXPECT_EQ(c.Code, r.ExitCode) << Describe(r);
    if (std::string(c.Mode) == "G") {
        EXPECT_EQ(big, e2e::ReadWholeFile(dir.File("SMALL.DAT")));
    }
    if (c.Code == 203) {
        EXPECT_EQ("Runtime error 203 at GetMem.", Row(r.Dump, 0)) << Describe(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ServicesOnDos,
                         ::testing::Values(ServiceCase{"search_keeps_the_callers_transfer_area", "D", 0},
                                           ServiceCase{"environment_names_as_stored", "E", 0},
                                           ServiceCase{"largest_memory_block", "M", 203},
                                           ServiceCase{"catch_up_past_the_memory_pool", "G", 0}),
                         [](const ::testing::TestParamInfo<ServiceCase>& p) { return std::string(p.param.Name); });

struct BannerCase {
    const char* Name;
    bool Door;  // NODEGLAS.COM, or else NGCHECK.COM
};

class VersionBanner : public ::testing::TestWithParam<BannerCase> {};

// TYPE reads the image as a text up to its first Ctrl-Z: the entry's jump
// (three bytes), then CR and the version line. On the screen the CR takes
// the cursor back over the jump's glyphs, so the row reads as the line.
TEST_P(VersionBanner, TypeShowsTheVersionLineAndStops)
{
    const std::string com = GetParam().Door ? dosbox::DoorCom() : std::string(NGCHECK_COM);
    const std::string name = std::filesystem::path(com).filename().string();
    TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {com};
    o.Lines = {"TYPE C:\\RUNNER\\" + name, "TYPE C:\\RUNNER\\" + name + " >C:\\TYPED.TXT"};
    const dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << Describe(r);
    const std::string line = "Nodeglass version " NODEGLASS_VERSION;
    EXPECT_EQ(line, Row(r.Dump, 0)) << Describe(r);
    const std::string typed = e2e::ReadWholeFile(dir.File("TYPED.TXT"));
    ASSERT_EQ(3 + 1 + line.size() + 2, typed.size()) << typed;
    EXPECT_EQ('\xE9', typed[0]);
    EXPECT_EQ("\r" + line + "\r\n", typed.substr(3));
}

INSTANTIATE_TEST_SUITE_P(StartUp, VersionBanner,
                         ::testing::Values(BannerCase{"door", true}, BannerCase{"check_tool", false}),
                         [](const ::testing::TestParamInfo<BannerCase>& p) { return std::string(p.param.Name); });

}  // namespace
