// The checks the DOS tiers share (see DoorScreens.h).
#include "DoorScreens.h"


#include <regex>

namespace doscheck {

using e2e::Mask;
using e2e::Sized;

// Compares the screen a finished run left with a golden dump, and holds the fixture tables with
// their expected screens or early ends. The row readers rely on a dump being 25 text lines
// followed by 25 attribute lines. ExpectGoldenScreen ties the checks together: the varying cells
// are checked and masked, the rest is compared, then the countdown row is checked by itself.
// Padded needs at most 80 bytes of text, because 80 minus a larger unsigned size wraps to a huge
// count.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Row `row` of a dump: its characters (UTF-8) or its 160 attribute digits.
std::string DumpLine(const std::string& dump, int line)
{
    // Each pass moves just past the next line feed; a dump with too few lines leaves the position
    // at npos or at its end and gives an empty string.
    size_t at = 0;
    for (int i = 0; i < line && at != std::string::npos; ++i) {
        at = dump.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at >= dump.size()) return std::string();
    return dump.substr(at, dump.find('\n', at) - at);
}
std::string RowText(const std::string& dump, int row) { return DumpLine(dump, row); }
std::string RowAttrs(const std::string& dump, int row) { return DumpLine(dump, 25 + row); }

namespace {
std::string Trimmed(std::string s)
{
    // For an all-blank string the search gives npos, which plus 1 is 0, so everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}
}  // namespace

// DOSBox reports drive figures of its own for a mounted drive, FreeDOS
// those of its disk image: either way they are checked for their format
// and against each other.
std::vector<Mask> CheckVariableCells(const std::string& dump, const LocalNow& before, const LocalNow& after)
{
    std::vector<Mask> masks;
    int today = -1;
    for (int r = 0; r < 25 && today < 0; ++r)
        if (RowText(dump, r).rfind("Today is ", 0) == 0) today = r;
    EXPECT_GE(today, 0) << dump;
    // The DOS clock starts from the host's and then runs on its own.
    if (today >= 0) masks = e2e::CheckTodayRow(RowText(dump, today), today, before, after, 2);
    // Each label is 21 characters long and starts at offset 38, so its value starts at 59. These
    // are byte offsets, equal to columns only while the characters before them are single-byte.
    const char* const labels[] = {"Harddisk Size      : ", "Megabytes Free     : ", "Megabytes Used     : "};
    long long figures[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        int row = -1;
        for (int r = 0; r < 25 && row < 0; ++r)
            if (RowText(dump, r).compare(38, 21, labels[i]) == 0) row = r;
        EXPECT_GE(row, 0) << labels[i] << "\n" << dump;
        if (row < 0) continue;
        const std::string value = Trimmed(RowText(dump, row).substr(59));
        EXPECT_TRUE(std::regex_match(value, std::regex("[0-9]+"))) << labels[i] << value;
        // Up to 18 digits fit in a long long, so the conversion cannot overflow.
        if (!value.empty() && value.size() < 19) figures[i] = std::stoll(value);
        masks.push_back({row, row + 1, 59, 80});
    }
    EXPECT_GT(figures[0], 0);
    // The size is in bytes, the other two in megabytes: 104857600 >> 20 is 100, so with 40 free
    // the used figure may be 59 to 61.
    EXPECT_LE(figures[1], figures[0] >> 20);
    EXPECT_NEAR(double(figures[2]), double((figures[0] >> 20) - figures[1]), 1.0);  // used bytes, rounded down
    return masks;
}

// The countdown line after a normal end, in its three colours.
void ExpectCountdown(const std::string& dump, int row)
{
    const std::string countdown = " DELAY: 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ";
    EXPECT_EQ(Padded(countdown), RowText(dump, row));
    const std::string attrs = RowAttrs(dump, row);
    for (size_t col = 0; col < countdown.size(); ++col) {
        // The numbers start at column 8, after the word and its colon; with two digits per cell,
        // column 8 is digits 16 and 17.
        const char* want = col < 6 ? "0E" : col < 8 ? "0F" : "0B";
        EXPECT_EQ(want, attrs.substr(2 * col, 2)) << "column " << col;
    }
}

void ExpectGoldenScreen(const GoldenCase& c, const std::string& dump, int cursorRow, int cursorCol,
                        const LocalNow& before, const LocalNow& after)
{
    std::vector<Mask> masks = CheckVariableCells(dump, before, after);
    // The whole row leaves the golden comparison because ExpectCountdown checks its text and
    // colours.
    masks.push_back({c.CountdownRow, c.CountdownRow + 1, 0, 80});
    const std::string golden = e2e::ReadWholeFile(e2e::GoldenPath(std::string("status_") + c.Name + ".dump"));
    // A failed ASSERT returns here, so nothing below is checked without a golden file.
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(e2e::CompareDumps(golden, dump, masks)) << dump;
    ExpectCountdown(dump, c.CountdownRow);
    EXPECT_EQ(c.CountdownRow, cursorRow);
    // The countdown is 61 characters long: 8 before the first number, 33 for 20 to 10 and 20 for 9
    // to 0.
    EXPECT_EQ(61, cursorCol);
}

// The name picks the golden file, so "normal" needs status_normal.dump. An entry without a third
// value keeps countdown row 22. The table is built on the first call and the reference stays valid
// afterwards.
const std::vector<GoldenCase>& GoldenCases()
{
    static const std::vector<GoldenCase> cases = {
        GoldenCase{"normal", {}},
        GoldenCase{"ansi_off",
                   {"config.AnsiMode=false", "config.ColorMode=false", "config.SysopAvailable=false",
                    "node0.Activity=8"}},
        GoldenCase{"long_texts",
                   {"config.SystemName=" + Sized("The Lighthouse Keepers Own Bulletin Board, ", 56),
                    "user.Name=" + Sized("Bartholomew Fitzgerald-Montgomery von Hohenlohe III ", 56),
                    "user.Location=" + Sized("Bridgeport, Connecticut, USA ", 36), "user.LastSubboard=Sysop Chat"},
                   24},
        GoldenCase{"odd_values",
                   {"user.Name=", "user.Location=", "user.Calls=-2147483648", "node0.TotalCalls=0",
                    "node0.Activity=255", "user.FileAccess=32767", "user.SubboardAccess=-1", "config.LastFileArea=",
                    "user.PageLength=255", "user.FirstCallDate=0/0/0", "--allow-odd-dates", "user.LastCallDate=255/255/255",
                    "user.DailyTimeLimit=-32768", "user.SessionTimeLimit=0", "user.ExpirationDate=0/0/0",
                    "user.UploadBytes=2147483647", "user.DownloadBytes=-1", "config.Version=32767"}},
        GoldenCase{"short_record", {"header.RecordSize=200", "header.DataOffset=200"}},
        GoldenCase{"long_record",
                   {"header.RecordSize=300", "header.DataOffset=300", "--users", "3", "config.CurrentUserRecord=2",
                    "user.Name=Second Of Three"}}};
    return cases;
}

const std::vector<EarlyEnd>& EarlyEnds()
{
    // The values are name, fixture arguments, exit code, expected lines and an optional set-up
    // command; an empty expected line stands for a blank row.
    static const std::vector<EarlyEnd> cases = {
        EarlyEnd{"no_bbs_files", {"--no-config", "--no-user", "--no-nodes"}, 0, {"Could not open CONFIG.SL2"}},
        EarlyEnd{"no_user_file", {"--no-user"}, 0, {"Could not open CONFIG.SL2"}},
        EarlyEnd{"no_node_file", {"--no-nodes"}, 0, {"Could not open CONFIG.SL2"}},
        EarlyEnd{"wrong_version", {"config.Version=199"}, 1, {"Version mismatch -- Please run CONFIG program"}},
        EarlyEnd{"wrong_size", {"--config-size", "6859"}, 1, {"Version mismatch -- Please run CONFIG program"}},
        // Without file sharing (DOSBox's DOS has none, FreeDOS none without
        // SHARE) function 5Ch fails with 1 at the first lock, before
        // anything is painted.
        EarlyEnd{"multinode_without_share",
                 {"config.NodeCount=2"},
                 2,
                 {"", "Share not detected.  Load SHARE.EXE or equivalent."}},
        // DOSBox's VER SET makes it report an older DOS (FreeDOS: VERSION=
        // in CONFIG.SYS).
        EarlyEnd{"multinode_on_dos_3_20",
                 {"config.NodeCount=2"},
                 2,
                 {"DOS 3.3 or higher is required for running multinode systems."},
                 "ver set 3 20"}};
    return cases;
}

}  // namespace doscheck
