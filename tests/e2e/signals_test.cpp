// Signals sent to the door while it waits for the key and while it counts
// down, on a real terminal.
//
// Every signal whose default would end the process ends the run through the
// exit handlers with 255, the terminal's modes and auto-wrap restored. A
// crash signal also gives the terminal back, then ends the process as the
// signal does. A signal whose default is to be ignored, or to stop the
// process (which the test then continues), changes nothing: the key wait
// and the countdown go on and the run ends normally.
//
// The door is at a known point when a signal is sent: the key prompt is on
// the screen and the terminal is in key mode (the door is in its key wait or
// just before it, where a signal is kept for the wait), or the countdown's
// label is on the screen (the door sends what it has before each delay, so
// it is in the first one or past it).
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include "harness/Terminal.h"

namespace {

using e2e::Command;
using e2e::TempDir;
using e2e::Terminal;

const char* const Prompt = "Press Any Key To Continue......";
const char* const Countdown = " DELAY: 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 ";

Command Door(const std::string& cwd, const std::string& log = "")
{
    Command c;
    c.Argv = {NODEGLASS_BIN};
    c.Cwd = cwd;
    c.Unset = {"ZARED"};
    if (!log.empty()) c.Env = {{"NODEGLASS_LOG", log}};
    return c;
}

size_t Lines(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The modes a fresh terminal has and the door's key mode changes.
::testing::AssertionResult ModesRestored(const Terminal& t)
{
    termios m;
    if (!t.Modes(m)) return ::testing::AssertionFailure() << "no terminal modes";
    const tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN;
    if ((m.c_lflag & lflags) != lflags || (m.c_iflag & ICRNL) == 0 || (m.c_oflag & ONLCR) == 0)
        return ::testing::AssertionFailure() << "left in key mode: lflag " << std::hex << m.c_lflag;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WrapRestored(const Terminal& t)
{
    size_t off = t.Raw().rfind("\x1b[?7l");
    if (off == std::string::npos) return ::testing::AssertionFailure() << "auto-wrap was never switched off";
    if (t.Raw().find("\x1b[?7h", off) == std::string::npos)
        return ::testing::AssertionFailure() << "auto-wrap left off";
    return ::testing::AssertionSuccess();
}

enum class Phase { KeyWait, Counting };

// Starts the door and brings it to `phase`.
void StartAt(Terminal& t, const TempDir& bbs, Phase phase, const std::string& log = "")
{
    ASSERT_TRUE(t.Start(Door(bbs.Path(), log)));
    ASSERT_TRUE(t.WaitForText(Prompt));
    ASSERT_TRUE(t.WaitForRawInput());
    if (phase == Phase::Counting) {
        t.Send("x");
        ASSERT_TRUE(t.WaitForText(" DELAY: "));
    }
}

// SIGSTOP stops the door; it is continued once it has stopped. The door
// leads its own session on the test's terminal, as under a BBS that starts
// it on the caller's line, so its process group has no parent in the
// session: the kernel discards the terminal's stop signals (SIGTSTP,
// SIGTTIN, SIGTTOU) for it, and they too must change nothing.
void SendAndContinue(const Terminal& t, int sig)
{
    ASSERT_EQ(kill(t.ChildPid(), sig), 0);
    if (sig == SIGSTOP) {
        siginfo_t info;
        ASSERT_EQ(waitid(P_PID, id_t(t.ChildPid()), &info, WSTOPPED | WNOWAIT), 0);
        EXPECT_EQ(info.si_code, CLD_STOPPED);
        ASSERT_EQ(kill(t.ChildPid(), SIGCONT), 0);
    }
}

struct Ending {
    int Sig;
    const char* Name;
};

std::vector<Ending> EndingSignals()
{
    std::vector<Ending> list = {
        {SIGHUP, "SIGHUP"},       {SIGTERM, "SIGTERM"},     {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"},     {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"},
        {SIGPROF, "SIGPROF"},     {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},   {SIGSTKFLT, "SIGSTKFLT"},
        {SIGRTMIN, "SIGRTMIN"},   {SIGRTMAX, "SIGRTMAX"},   {SIGALRM, "SIGALRM"},
    };
    return list;
}

void EndingSignalsIn(Phase phase)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    const auto files = e2e::DirChecksums(bbs.Path());
    for (const Ending& s : EndingSignals()) {
        SCOPED_TRACE(s.Name);
        TempDir logs;
        Terminal t;
        StartAt(t, bbs, phase, logs.File("log"));
        ASSERT_EQ(kill(t.ChildPid(), s.Sig), 0);
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitCode(), 255) << "signal " << t.TermSignal();
        EXPECT_TRUE(ModesRestored(t));
        EXPECT_TRUE(WrapRestored(t));
        EXPECT_FALSE(t.Contains(Countdown));
        // Broken off: the BBS gets its plain colours back.
        EXPECT_TRUE(t.Pen().DefaultFg && t.Pen().DefaultBg && !t.Pen().Bold);
        const std::string log = e2e::ReadWholeFile(logs.File("log"));
        EXPECT_EQ(Lines(log), 1u) << log;
        EXPECT_NE(log.find("ended by signal " + std::to_string(s.Sig) + " (" + strsignal(s.Sig) + "), exit 255"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(e2e::DirChecksums(bbs.Path()), files);
}

TEST(Signals, EveryEndingSignalEndsTheKeyWaitThroughTheHandlers) { EndingSignalsIn(Phase::KeyWait); }

TEST(Signals, EveryEndingSignalEndsTheCountdownThroughTheHandlers) { EndingSignalsIn(Phase::Counting); }

TEST(Signals, CrashSignalsGiveTheTerminalBackAndKeepTheirDefault)
{
    // No core files from the signals sent here.
    rlimit none = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    const std::pair<int, const char*> crashes[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
                                                   {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"},
                                                   {SIGSYS, "SIGSYS"}};
    for (const auto& c : crashes) {
        SCOPED_TRACE(c.second);
        TempDir logs;
        Terminal t;
        StartAt(t, bbs, Phase::KeyWait, logs.File("log"));
        // The precise clock, as the handler reads it (time() may lag it by a tick).
        timespec sent, ended;
        clock_gettime(CLOCK_REALTIME, &sent);
        ASSERT_EQ(kill(t.ChildPid(), c.first), 0);
        ASSERT_TRUE(t.WaitForExit());
        clock_gettime(CLOCK_REALTIME, &ended);
        EXPECT_EQ(t.TermSignal(), c.first);
        EXPECT_TRUE(ModesRestored(t));
        EXPECT_TRUE(WrapRestored(t));
        // One line, in the form of the run's other lines, at the time of the crash.
        const std::string log = e2e::ReadWholeFile(logs.File("log"));
        EXPECT_EQ(Lines(log), 1u) << log;
        const std::string text = " nodeglass[" + std::to_string(t.ChildPid()) + "]: crashed by signal " +
                                 std::to_string(c.first) + " (" + strsignal(c.first) +
                                 "), no exit code; directory \"" + bbs.Path() + "\"\n";
        const size_t at = log.find(text);
        ASSERT_NE(at, std::string::npos) << log;
        bool stampFound = false;
        for (time_t second = sent.tv_sec; second <= ended.tv_sec && !stampFound; ++second) {
            char stamp[64];
            tm local;
            localtime_r(&second, &local);
            strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
            stampFound = log.substr(0, at) == stamp;
        }
        EXPECT_TRUE(stampFound) << log;
    }
}

// One normal run per signal (the countdown takes its 16.8 s): the signal is
// sent in the key wait and again in the countdown.
class SignalsIgnored : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalsIgnored, ChangeNothing)
{
    const int sig = GetParam().Sig;
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    Terminal t;
    StartAt(t, bbs, Phase::KeyWait);
    SendAndContinue(t, sig);
    EXPECT_FALSE(t.Contains(" DELAY"));  // still waiting for the key
    t.Send("x");
    ASSERT_TRUE(t.WaitForText(" DELAY: "));
    SendAndContinue(t, sig);
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0) << t.Describe();
    EXPECT_TRUE(t.Contains(Countdown)) << t.Describe();
    EXPECT_TRUE(ModesRestored(t));
    EXPECT_TRUE(WrapRestored(t));
}

INSTANTIATE_TEST_SUITE_P(Defaults, SignalsIgnored,
                         ::testing::Values(Ending{SIGWINCH, "SIGWINCH"}, Ending{SIGCHLD, "SIGCHLD"},
                                           Ending{SIGURG, "SIGURG"}, Ending{SIGCONT, "SIGCONT"},
                                           Ending{SIGSTOP, "SIGSTOP"}, Ending{SIGTSTP, "SIGTSTP"},
                                           Ending{SIGTTIN, "SIGTTIN"}, Ending{SIGTTOU, "SIGTTOU"}),
                         [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.Name); });

}  // namespace
