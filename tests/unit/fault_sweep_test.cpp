// Every file and lock operation of a whole run fails in turn, once, with each
// of a few DOS codes. Whatever fails, the run ends with one of its documented
// outcomes, leaves every BBS file as it was and no region lock held.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "door/Program.h"
#include "tests/unit/BbsFixture.h"

namespace {

struct Outcome {
    bool Ended;
    int Code;
    std::string Output;
};

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last line the run wrote (without its CR LF).
std::string LastLine(const std::string& out)
{
    std::string s = out;
    while (EndsWith(s, "\r\n")) s.resize(s.size() - 2);
    size_t at = s.rfind("\r\n");
    return at == std::string::npos ? s : s.substr(at + 2);
}

TEST(FaultSweep, EveryOperationFailingOnceEndsCleanly)
{
    const struct {
        fake::Op Op;
        const char* Name;
    } ops[] = {
        {fake::OpOpen, "open"},   {fake::OpClose, "close"}, {fake::OpSeek, "seek"},
        {fake::OpSize, "size"},   {fake::OpRead, "read"},   {fake::OpWrite, "write"},
        {fake::OpLock, "lock"},   {fake::OpUnlock, "unlock"},
    };
    const uint16_t codes[] = {5, 6, 33, 100};
    int runs = 0;
    for (const auto& op : ops) {
        for (uint16_t code : codes) {
            for (int passes = 0;; ++passes) {
                SCOPED_TRACE(std::string(op.Name) + " #" + std::to_string(passes + 1) + " fails with " +
                             std::to_string(code));
                fake::Reset();
                fixture::Config cfg;
                cfg.NodeCount = 2;  // multinode: the header is read under its lock
                cfg.DelayMethod = 2;
                fixture::AddBbs(cfg);
                const auto config = fake::FileBytes("CONFIG.SL2");
                const auto user = fake::FileBytes("USER.SL2");
                const auto nodes = fake::FileBytes("NODES.SL2");
                fake::FailAfter(op.Op, passes, code);
                fake::PushKeys(" ");
                auto r = fake::Run(DoorMain);
                if (fake::PendingFailures() != 0) break;  // the run has fewer such operations
                ++runs;

                ASSERT_TRUE(r.Exited);
                const std::string out = fake::ConsoleOutput();
                const std::string last = LastLine(out);
                const bool countdownDone = fake::CountCalls("delay 800") == 21;
                if (r.Code == 0) {
                    EXPECT_TRUE(countdownDone || out == "Could not open CONFIG.SL2\r\n") << out;
                } else if (r.Code == 2) {
                    EXPECT_TRUE(last.rfind("READ Error ", 0) == 0 || last.rfind("WRITE Error ", 0) == 0 ||
                                last == "Invalid file handle")
                        << last;
                } else {
                    // An operation the door does not test itself: the error exit.
                    EXPECT_EQ(r.Code, code);
                    EXPECT_EQ(last.rfind("Runtime error ", 0), 0u) << last;
                }
                EXPECT_EQ(fake::FileBytes("CONFIG.SL2"), config);
                EXPECT_EQ(fake::FileBytes("USER.SL2"), user);
                EXPECT_EQ(fake::FileBytes("NODES.SL2"), nodes);
                EXPECT_EQ(fake::LocksHeld(), 0);
            }
        }
    }
    EXPECT_GT(runs, 40);
}

}  // namespace
