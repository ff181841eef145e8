// GARBLE.COM in DOSBox: its self-test's two INT 10h calls without it and
// with it resident, and the calls it counted.
#include <gtest/gtest.h>

#include <string>

#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

using dosbox::Counts;

// DOSBox's BIOS keeps registers that its services do not return; through
// GARBLE none of them comes back as given, the cursor read still gives the
// cursor, and DS and ES are kept. The hook counts exactly the self-test's
// two calls.
TEST(GarbleTest, ChangesEveryRegisterAServiceDoesNotReturn)
{
    e2e::TempDir dir;
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {GARBLE_COM};
    o.Lines = {"GARBLE /T C:\\RUNNER\\PLAIN.TXT", "GARBLE /C C:\\RUNNER\\NONE.TXT",
               "GARBLE > C:\\RUNNER\\INSTALL.TXT", "GARBLE /T C:\\RUNNER\\GARBLED.TXT",
               "GARBLE /C C:\\RUNNER\\CALLS.TXT"};
    dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    const std::string runner = dir.File("RUNNER");

    auto plain = Counts(e2e::ReadWholeFile(runner + "/PLAIN.TXT"));
    EXPECT_EQ(plain["read-cursor"], "right");
    EXPECT_GT(std::stoi("0" + plain["read-cursor-unchanged"]), 0);
    EXPECT_GT(std::stoi("0" + plain["set-cursor-unchanged"]), 0);
    EXPECT_EQ(plain["segments"], "kept");
    EXPECT_EQ(e2e::ReadWholeFile(runner + "/NONE.TXT"), "garble absent\r\n");

    EXPECT_EQ(e2e::ReadWholeFile(runner + "/INSTALL.TXT"), "GARBLE resident\r\n");
    auto garbled = Counts(e2e::ReadWholeFile(runner + "/GARBLED.TXT"));
    EXPECT_EQ(garbled["read-cursor"], "right");
    EXPECT_EQ(garbled["read-cursor-unchanged"], "0");
    EXPECT_EQ(garbled["set-cursor-unchanged"], "0");
    EXPECT_EQ(garbled["segments"], "kept");
    EXPECT_EQ(Counts(e2e::ReadWholeFile(runner + "/CALLS.TXT"))["calls"], "2");
}

}  // namespace
