// Every host call of a whole run fails in turn: read, write, poll, open,
// close, lseek, fstat, fcntl and the terminal calls, each with EINTR (once,
// and 100 times in a row, as under a storm of signals), EIO, ENOSPC and
// EAGAIN (once, and from then on). Whatever fails, the run ends with one of
// the door's defined outcomes, the terminal's modes and auto-wrap are
// restored (unless the very call that restores them is the one that fails,
// or the output is gone), no region lock is left and the BBS files are as
// they were. An interrupted call is made again: the run is the same as
// without it. (An EINTR for ever is not swept: only a signal interrupts a
// call, and the door makes it again each time.)
//
// Each mode prints its table: the failed call (kind and file) and the
// outcomes it led to, with their counts.
#include <gtest/gtest.h>
#include <errno.h>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>
#include "DoorRun.h"
#include "harness/Terminal.h"

namespace {

using hostfaults::DoorRun;
using hostfaults::RunFaultingDoor;
using hostfaults::RunOptions;
using hostfaults::TraceLine;

// The runs swept: a normal run of a multinode BBS (the header read under
// its lock), and one whose caller's record lies past the end of USER.SL2
// (the size catch-up runs, finds nothing, and the read is reported).
struct SweptRun {
    const char* Name;
    std::vector<std::string> BbsArgs;
    const char* Outcome;  // without a fault
};
const SweptRun Runs[] = {
    {"normal", {"config.NodeCount=2", "config.DelayMethod=3"}, "normal"},
    {"past_the_end", {"config.NodeCount=2", "config.DelayMethod=3", "--users", "2", "config.CurrentUserRecord=3"},
     "READ Error 100 (2)"},
};

// The text the terminal got, without escape sequences.
std::string Plain(const std::string& out)
{
    std::string s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
            continue;
        }
        s += out[i];
    }
    return s;
}

std::string Masked(const std::string& s)
{
    std::string m = s;
    for (char& c : m)
        if (c >= '0' && c <= '9') c = '#';
    return m;
}

// The end of a long text, for messages.
std::string Tail(const std::string& s) { return s.size() <= 300 ? s : "..." + s.substr(s.size() - 300); }

const char* const Countdown = " DELAY: 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ";

// The last call of `kind` on `object` in the trace failed.
bool LastFailed(const std::vector<TraceLine>& trace, const std::string& kind, const std::string& object)
{
    for (size_t i = trace.size(); i-- > 0;)
        if (trace[i].Kind == kind && trace[i].Object == object) return trace[i].Result < 0;
    return false;
}

// The door's defined outcomes; empty when the run ended otherwise.
const char* const HangUp = "hang-up (255), the line gone";

std::string Classify(const DoorRun& r)
{
    const std::string text = Plain(r.Out);
    std::smatch m;
    if (r.Hung) return "";
    if (r.Stuck) return r.Code == 255 ? "waits on the stuck line; SIGTERM ends it (255)" : "";
    static const std::regex runtime("Runtime error (\\d{3}) at ([A-Za-z]+)\\.");
    if (std::regex_search(text, m, runtime) || std::regex_search(r.Err, m, runtime)) {
        int code = std::stoi(m[1]);
        return r.Code == (code & 255) ? "Runtime error " + m[1].str() + " at " + m[2].str() : "";
    }
    // The error exit with standard output and standard error both gone.
    if (r.Code == 101 && LastFailed(r.Trace, "write", "stdout") && LastFailed(r.Trace, "write", "stderr"))
        return "Runtime error 101, its line lost";
    // A read or write of the caller's terminal that fails with EIO: the line
    // is gone, and the run ends as a hang-up, nothing more written to it.
    if (r.Code == 255 && (LastFailed(r.Trace, "write", "stdout") || LastFailed(r.Trace, "read", "stdin")))
        return HangUp;
    static const std::regex transfer("(READ|WRITE) Error (\\d+) on file ([A-Z0-9.]+)");
    if (std::regex_search(text, m, transfer)) return r.Code == 2 ? m[1].str() + " Error " + m[2].str() + " (2)" : "";
    if (r.Code == 2 && LastFailed(r.Trace, "write", "stdout")) return "exit 2, its line lost";
    if (r.Code == 0 && text.find("Could not open CONFIG.SL2") != std::string::npos) return "Could not open (0)";
    if (r.Code == 1 && text.find("Version mismatch -- Please run CONFIG program") != std::string::npos)
        return "Version mismatch (1)";
    // While the door ends, output that cannot be written is dropped.
    if (r.Code == 0 && text.find("Press Any Key") != std::string::npos && text.find(Countdown) == std::string::npos &&
        LastFailed(r.Trace, "write", "stdout"))
        return "normal, the last output lost";
    if (r.Code == 0 && text.find(Countdown) != std::string::npos) {
        static const std::regex lockLine("(UNLOCK|LOCK) Error (\\d+)");
        if (std::regex_search(text, m, lockLine)) return "normal, " + m[0].str();
        return "normal";
    }
    return "";
}

// Region locks that the door's handles still held when it ended: a lock
// taken and neither unlocked nor closed.
int LocksLeft(const std::vector<TraceLine>& trace)
{
    std::map<int, int> held;
    for (const TraceLine& t : trace) {
        if (t.Kind == "close") held.erase(t.Fd);
        if (t.Kind != "fcntl-lock" || t.Result != 0 || t.Lock.rfind("SETLK:", 0) != 0) continue;
        if (t.Lock[6] == 'U')
            held[t.Fd] = 0;
        else
            held[t.Fd] = 1;
    }
    int n = 0;
    for (const auto& h : held) n += h.second;
    return n;
}

// Auto-wrap is on again after the door switched it off.
bool WrapRestored(const std::string& out)
{
    size_t off = out.rfind("\x1b[?7l");
    return off == std::string::npos || out.find("\x1b[?7h", off) != std::string::npos;
}

struct Mode {
    const char* Name;
    int Errno;
    bool Persist;
    int Times;  // with Persist: the later calls that fail too (0: all)
};

class HostFaultSweep : public ::testing::TestWithParam<std::tuple<SweptRun, Mode>> {};

TEST_P(HostFaultSweep, EveryCallOfARunFailsInTurn)
{
    const SweptRun run = std::get<0>(GetParam());
    const Mode mode = std::get<1>(GetParam());
    e2e::TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), run.BbsArgs));
    const auto files = e2e::DirChecksums(bbs.Path());

    RunOptions clean;
    clean.Dir = bbs.Path();
    const DoorRun base = RunFaultingDoor(clean);
    ASSERT_EQ(Classify(base), run.Outcome) << Plain(base.Out) << base.Err;
    ASSERT_TRUE(hostfaults::SameModes(base.Before, base.After));
    ASSERT_TRUE(WrapRestored(base.Out));
    ASSERT_EQ(e2e::DirChecksums(bbs.Path()), files);
    const std::vector<TraceLine> calls = base.Trace;
    ASSERT_GT(calls.size(), 30u);

    std::map<std::string, std::map<std::string, int>> table;  // failed call -> outcome -> runs
    for (const TraceLine& call : calls) {
        const std::string where = std::to_string(call.Number) + " " + call.Kind + " " + call.Object;
        SCOPED_TRACE(std::string(mode.Name) + " at call " + where);
        RunOptions o;
        o.Dir = bbs.Path();
        o.Fault = std::to_string(call.Number) + " " + std::to_string(mode.Errno) +
                  (mode.Persist ? " persist" : " once");
        if (mode.Times > 0) o.Fault += " " + std::to_string(mode.Times);
        const DoorRun r = RunFaultingDoor(o);
        const std::string outcome = Classify(r);
        table[call.Kind + " " + call.Object][outcome.empty() ? "UNDEFINED" : outcome]++;
        EXPECT_FALSE(outcome.empty()) << "code " << r.Code << " signal " << r.Signal << " hung " << r.Hung
                                      << "\n" << Tail(Plain(r.Out)) << "\nstderr: " << r.Err;
        if (mode.Errno == EINTR) {
            // Made again: the same run, the same screen.
            EXPECT_EQ(outcome, run.Outcome);
            EXPECT_TRUE(Masked(Plain(r.Out)) == Masked(Plain(base.Out))) << Tail(Plain(r.Out));
        }
        EXPECT_TRUE(hostfaults::SameModes(r.Before, r.After) || LastFailed(r.Trace, "tcsetattr", "stdin"))
            << "terminal left in key mode";
        EXPECT_TRUE(WrapRestored(r.Out) || LastFailed(r.Trace, "write", "stdout") || r.Stuck || outcome == HangUp)
            << "auto-wrap left off";
        EXPECT_EQ(LocksLeft(r.Trace), 0);
        const auto now = e2e::DirChecksums(bbs.Path());
        EXPECT_EQ(now, files);
        if (now != files) {
            ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), run.BbsArgs));
        }
    }

    printf("\n%s, %s: %zu calls of the run, each failed in turn\n", run.Name, mode.Name, calls.size());
    for (const auto& row : table) {
        printf("  %-22s", row.first.c_str());
        const char* sep = "";
        for (const auto& outcome : row.second) {
            printf("%s%s x%d", sep, outcome.first.c_str(), outcome.second);
            sep = "; ";
        }
        printf("\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostFaultSweep,
    ::testing::Combine(::testing::ValuesIn(Runs),
                       ::testing::Values(Mode{"EINTR_once", EINTR, false, 0},
                                         Mode{"EINTR_100_times", EINTR, true, 99},
                                         Mode{"EIO_once", EIO, false, 0}, Mode{"EIO_from_then_on", EIO, true, 0},
                                         Mode{"ENOSPC_once", ENOSPC, false, 0},
                                         Mode{"ENOSPC_from_then_on", ENOSPC, true, 0},
                                         Mode{"EAGAIN_once", EAGAIN, false, 0},
                                         Mode{"EAGAIN_from_then_on", EAGAIN, true, 0})),
    [](const ::testing::TestParamInfo<std::tuple<SweptRun, Mode>>& p) {
        return std::string(std::get<0>(p.param).Name) + "_" + std::get<1>(p.param).Name;
    });

}  // namespace
