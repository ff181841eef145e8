// The door in DOSBox under each DOS multitasker as MTHOST.COM plays it,
// with HOOK.COM refusing the user file's header lock on all 46 attempts:
// the kind detected (by the checks issued), the release call of every pass
// of the retry pauses, of the key wait and of the countdown, the pauses'
// and the countdown's lengths in BIOS ticks, the wait for each pause's first
// clock edge halted on plain DOS and polled under a multitasker, and on
// plain DOS the rest of each countdown step waited out by the BIOS's event
// wait, or polled where the BIOS refuses it or never sets its flag.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DosBox.h"
#include "harness/Terminal.h"

namespace {

const int KeyWaitPolls = 5;  // key-wait polls that MTHOST answers "no key"

struct HostCase {
    const char* Name;
    const char* Host;     // MTHOST's word
    const char* Release;  // the call every pass releases by
    // The checks issued: 2B01h, 1600h, 4680h, E4h and the EAh call.
    int Checks[5];
    // Plain DOS and hosts that answer no release of their own: the first
    // release of the pauses and of the platform's waits each try 1680h once,
    // and the countdown's steps end in the event wait.
    bool Plain;
    const char* Event = "";  // MTHOST's event wait word, "" for the BIOS's own
    // The countdown's event waits: -1 at least one a step, each taken and
    // cancelled; otherwise the exact calls, and of them taken, which
    // alone are cancelled.
    int EventWaits = -1;
    int EventTaken = -1;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.Name; }

const HostCase Cases[] = {
    {"PlainDos", "none", "28h", {1, 1, 1, 1, 0}, true},
    {"Desqview", "dv", "15h-1000h", {1, 0, 0, 0, 0}, false},
    {"WindowsEnhanced", "win", "2Fh-1680h", {1, 1, 0, 0, 0}, false},
    {"Os2DosSession", "os2", "2Fh-1680h", {1, 1, 0, 0, 0}, false},
    {"WindowsStandard", "std", "28h", {1, 1, 1, 0, 0}, true},
    {"DoubleDosVisible", "ddos1", "21h-EE01h", {1, 1, 1, 2, 0}, false},
    {"DoubleDosInvisible", "ddos2", "21h-EE01h", {1, 1, 1, 2, 1}, false},
    // A BIOS without the event wait: asked once, then the rest of each
    // step polled as before.
    {"PlainDosEventWaitRefused", "none", "28h", {1, 1, 1, 1, 0}, true, "event=refuse", 1, 0},
    // A BIOS that takes the wait and never sets the flag: given up after
    // the bound, once, the wait cancelled.
    {"PlainDosEventFlagNeverSet", "none", "28h", {1, 1, 1, 1, 0}, true, "event=ignore", 1, 1},
};

const char* const Releases[] = {"15h-1000h", "21h-EE01h", "2Fh-1680h", "28h"};
const char* const Phases[] = {".pauses", ".keywait", ".countdown"};

class DoorUnderHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(DoorUnderHost, ReleasesByTheHostsCall)
{
    const HostCase& c = GetParam();
    e2e::TempDir dir;
    ASSERT_TRUE(e2e::MakeBbs(dir.Path(), {"config.NodeCount=2", "config.DelayMethod=0"}));
    dosbox::Options o;
    o.Dir = dir.Path();
    o.Programs = {HOOK_COM, MTHOST_COM};
    o.TimeoutSeconds = 150;
    // KEYIN before MTHOST: the door is the first program MTHOST sees end.
    o.Lines = {"HOOK lock=33 > C:\\RUNNER\\HOOK.TXT", "KEYIN x",
               std::string("MTHOST ") + c.Host + " keywait=" + std::to_string(KeyWaitPolls) + " " + c.Event +
                   " > C:\\RUNNER\\MT.TXT",
               "NODEGLAS", "MTHOST /C C:\\RUNNER\\MTC.TXT", "HOOK /C C:\\RUNNER\\COUNTS.TXT"};
    dosbox::Result r = dosbox::Run(o);
    ASSERT_TRUE(r.Finished) << r.Log;
    const std::string runner = dir.File("RUNNER");
    ASSERT_EQ(e2e::ReadWholeFile(runner + "/MT.TXT"), "MTHOST resident\r\n");
    auto hook = dosbox::Counts(e2e::ReadWholeFile(runner + "/COUNTS.TXT"));
    EXPECT_EQ(hook["lock-calls"], "46");
    EXPECT_EQ(hook["locks-refused"], "46");
    const std::string text = e2e::ReadWholeFile(runner + "/MTC.TXT");
    std::map<std::string, long> n;
    for (const auto& [name, value] : dosbox::Counts(text)) n[name] = std::stol(value);
    SCOPED_TRACE(text);
    EXPECT_EQ(n["phase"], 3);  // the key wait, the key read and the end were all seen

    // The kind, by the checks the detection issued and stopped at.
    const char* const checks[] = {"check-2B01h", "check-1600h", "check-4680h", "check-E4h", "call-EAh"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(n[checks[i]], c.Checks[i]) << checks[i];

    // The retry pauses: one release before every clock reading of their
    // loops, by the host's call; 45 gaps of 10 or 11 ticks between the
    // attempts (9 ticks after the first edge, up to one tick for it).
    EXPECT_EQ(n["locks"], 46);
    EXPECT_EQ(n["bare-passes"], 0);
    EXPECT_GE(n["passes"], 46 * 9);
    EXPECT_EQ(n[std::string(c.Release) + ".pauses"], n["passes"]);
    EXPECT_EQ(n["extra-releases"], c.Plain ? 1 : 0);
    EXPECT_GE(n["gap-min"], 10);
    EXPECT_LE(n["gap-max"], 11);
    // The wait for each pause's first edge: with no multitasker found, a
    // halt before each reading, which the timer's tick ends (a start and
    // about one reading a pause; no other interrupt comes here); under a
    // multitasker a tight poll, thousands of readings a pause.
    if (std::string(c.Host) == "none")
        EXPECT_LE(n["edge-readings"], 46 * 3);
    else
        EXPECT_GT(n["edge-readings"], 46 * 100);

    // The key wait: one release a poll that found no key.
    EXPECT_EQ(n["16h-01h.keywait"], KeyWaitPolls + 1);
    EXPECT_EQ(n[std::string(c.Release) + ".keywait"], KeyWaitPolls);
    // The countdown: 21 steps of 800 ms, 306 ticks +- 0.3 s, released
    // by the host's call all through.
    EXPECT_GE(n[std::string(c.Release) + ".countdown"], 21);
    EXPECT_GE(n["countdown-ticks"], 306 - 5);
    EXPECT_LE(n["countdown-ticks"], 306 + 5);

    // No other release call, but the one try of 1680h where it is not
    // answered.
    for (const char* release : Releases) {
        if (std::string(release) == c.Release) continue;
        for (const char* phase : Phases) {
            long expected = c.Plain && std::string(release) == "2Fh-1680h" && std::string(phase) != ".countdown";
            EXPECT_EQ(n[std::string(release) + phase], expected) << release << phase;
        }
    }

    // The event wait: only on plain DOS, only in the countdown, at least
    // once a step; the BIOS takes each and each is cancelled.
    EXPECT_EQ(n["15h-8300h.pauses"] + n["15h-8300h.keywait"], 0);
    if (c.Plain && c.EventWaits < 0) {
        EXPECT_GE(n["15h-8300h.countdown"], 21);
        EXPECT_EQ(n["15h-8300h-taken.countdown"], n["15h-8300h.countdown"]);
        EXPECT_EQ(n["15h-8301h.countdown"], n["15h-8300h.countdown"]);
    } else if (c.Plain) {
        EXPECT_EQ(n["15h-8300h.countdown"], c.EventWaits);
        EXPECT_EQ(n["15h-8300h-taken.countdown"], c.EventTaken);
        EXPECT_EQ(n["15h-8301h.countdown"], c.EventTaken);
    } else {
        EXPECT_EQ(n["15h-8300h.countdown"], 0);
        EXPECT_EQ(n["15h-8301h.countdown"], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Dos, DoorUnderHost, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HostCase>& param) { return std::string(param.param.Name); });

}  // namespace
