// The scripted paint that PAINTCHK makes on the DOS console, on the fake
// console: its screen is the golden one the DOS console's must match cell
// for cell.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include "platform/fake/FakePlatform.h"
#include "tests/dos/progs/PaintScript.h"

namespace {

void NoStop() {}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ConsolePaint, ScriptPaintsTheGoldenScreen)
{
    fake::Reset();
    ConsoleStart();
    PaintScript(NoStop);
    const std::string path = std::string(PAINT_GOLDEN_DIR) + "/console_paint.dump";
    const char* update = getenv("UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") std::ofstream(path, std::ios::binary) << fake::Dump();
    EXPECT_EQ(ReadAll(path), fake::Dump());
    EXPECT_EQ(PaintCursorRow, fake::CursorRow());
    EXPECT_EQ(PaintCursorCol, fake::CursorCol());
}

}  // namespace
