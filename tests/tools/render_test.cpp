// The README's pictures: dump2bin turns a screen dump into text-mode cells,
// and each docs/status_NAME.png is ansilove's rendering of the golden dump
// status_NAME.dump, so a picture shows exactly the cells the door painted.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/tools/ToolRun.h"

namespace {

using tools::RunTool;
using tools::ScratchDir;
using tools::ToolResult;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A dump of 25 rows of `rows[i]` padded with blanks, attribute 07 but where
// `attrs[i]` gives the row's first cells.
std::string Dump(const std::vector<std::string>& rows, const std::vector<std::string>& attrs,
                 int rowCount = 25)
{
    std::string d;
    for (int r = 0; r < rowCount; ++r) {
        const std::string text = r < int(rows.size()) ? rows[size_t(r)] : "";
        d += text + std::string(80 - std::min<size_t>(80, text.size()), ' ') + "\n";
    }
    for (int r = 0; r < rowCount; ++r) {
        std::string a = r < int(attrs.size()) ? attrs[size_t(r)] : "";
        while (a.size() < 160) a += "07";
        d += a + "\n";
    }
    return d;
}

ToolResult Dump2bin(const ScratchDir& dir, const std::string& dump)
{
    std::ofstream(dir / "in.dump", std::ios::binary) << dump;
    return RunTool({DUMP2BIN_BIN, dir / "in.dump", dir / "out.bin"});
}

TEST(Dump2bin, WritesEachCellAsItsCp437CharacterThenItsAttribute)
{
    ScratchDir dir;
    // Row 0: a triangle (16), e acute (130), a full block (219), a blank,
    // a letter; row 24 ends in a smiley (1).
    std::string row0 = "\xe2\x96\xba\xc3\xa9\xe2\x96\x88 A";
    std::vector<std::string> rows(25);
    rows[0] = row0;
    rows[24] = std::string(79, ' ') + "\xe2\x98\xba";
    // Padding counts bytes, so row 0 gets its blanks by hand.
    rows[0] += std::string(80 - 5, ' ');
    std::vector<std::string> attrs(25);
    attrs[0] = "0D0E1F700F";
    attrs[24] = std::string(158, '0') + "4E";
    std::string d;
    for (const auto& r : rows) d += (r.empty() ? std::string(80, ' ') : r) + "\n";
    for (auto a : attrs) {
        while (a.size() < 160) a += "07";
        d += a + "\n";
    }
    const ToolResult r = Dump2bin(dir, d);
    ASSERT_EQ(0, r.Code) << r.Output;
    const std::string bin = ReadAll(dir / "out.bin");
    ASSERT_EQ(4000u, bin.size());
    EXPECT_EQ(std::string("\x10\x0D\x82\x0E\xDB\x1F\x20\x70\x41\x0F\x20\x07", 12), bin.substr(0, 12));
    EXPECT_EQ(std::string("\x20\x07", 2), bin.substr(160, 2));  // row 1 starts at byte 160
    EXPECT_EQ(std::string("\x01\x4E", 2), bin.substr(3998, 2));
}

TEST(Dump2bin, RefusesWhatIsNoScreenDump)
{
    struct Case {
        const char* What;
        std::string Dump;
        const char* Says;
    };
    std::string lowercase = Dump({}, {"0d"});
    const Case cases[] = {
        {"24 rows", Dump({}, {}, 24), "48 lines, a dump has 50"},
        {"a short row", Dump({}, {}).replace(0, 81, std::string(79, ' ') + "\n"), "not 80 UTF-8 characters"},
        {"a long row", Dump({}, {}).replace(0, 81, std::string(81, ' ') + "\n"), "more than 80 characters"},
        {"no CP437 glyph", Dump({"\xe2\x82\xac" + std::string(79, ' ')}, {}), "is no code page 437 glyph"},
        {"lowercase hex", lowercase, "not uppercase hex digits"},
        {"a short attribute row", Dump({}, {}).replace(25 * 81, 161, std::string(158, '0') + "\n"),
         "not 160 hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        const ToolResult r = Dump2bin(dir, c.Dump);
        EXPECT_EQ(2, r.Code);
        EXPECT_NE(std::string::npos, r.Output.find(c.Says)) << r.Output;
    }
}

// Every picture in docs/ is the rendering of its golden dump as it stands
// (tools/render-docs.sh makes them), and every picture the README shows is
// there (docs/screenshots holds photographs of real runs, not renderings).
TEST(Renderings, EachPictureIsTheRenderingOfItsGoldenDump)
{
    if (std::string(ANSILOVE_BIN).empty()) GTEST_SKIP() << "ansilove is not installed";
    const std::string docs = std::string(SOURCE_DIR) + "/docs";
    const std::regex name("status_([a-z0-9_]+)\\.png");
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(docs)) {
        const std::string file = e.path().filename().string();
        std::smatch m;
        if (e.path().extension() != ".png") continue;
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::regex_match(file, m, name)) << "a picture that no golden dump names";
        const std::string golden = std::string(SOURCE_DIR) + "/tests/e2e/golden/status_" + m[1].str() + ".dump";
        ScratchDir dir;
        ToolResult r = RunTool({DUMP2BIN_BIN, golden, dir / "screen.bin"});
        ASSERT_EQ(0, r.Code) << r.Output;
        r = RunTool({ANSILOVE_BIN, "-q", "-t", "bin", "-c", "80", "-o", dir / "screen.png", dir / "screen.bin"});
        ASSERT_EQ(0, r.Code) << r.Output;
        const std::string png = ReadAll(dir / "screen.png");
        // 640 x 400: 80 x 25 cells of 8 x 16 pixels, no row more.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(std::string("\0\0\x02\x80\0\0\x01\x90", 8), png.substr(16, 8));
        EXPECT_TRUE(png == ReadAll(e.path().string())) << "out of date: run tools/render-docs.sh";
        ++pictures;
    }
    EXPECT_GE(pictures, 1);

    const std::string readme = ReadAll(std::string(SOURCE_DIR) + "/README.md");
    const std::regex link("\\]\\((docs/[^)]+\\.png)\\)");
    int shown = 0;
    for (std::sregex_iterator i(readme.begin(), readme.end(), link), end; i != end; ++i, ++shown) {
        EXPECT_TRUE(std::filesystem::exists(std::string(SOURCE_DIR) + "/" + (*i)[1].str())) << (*i)[1].str();
    }
    EXPECT_GE(shown, 1);
}

}  // namespace
