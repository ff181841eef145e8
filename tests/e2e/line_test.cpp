// The caller's line end to end: telnet on a TCP socket (and only there,
// unless told), a hang-up on every kind of line, and keys that a terminal
// sends as escape sequences.
#include <time.h>

#include <functional>

#include <string>
#include <vector>

#include "harness/DoorLine.h"
#include "harness/Terminal.h"

namespace {

using e2e::Command;
using e2e::DoorLine;
using e2e::LineKind;
using e2e::NowMs;
using e2e::TempDir;
using e2e::Terminal;

const char* const Prompt = "Press Any Key To Continue......";
const std::string Iac = "\xff";
const std::string Offers = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD

std::string Cmd(int verb, int option) { return Iac + char(verb) + char(option); }
const int Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250, Se = 240;
const int Echo = 1, Sga = 3, Ttype = 24, Naws = 31, Binary = 0, Status = 5;

Command Door(const std::string& cwd, const std::vector<std::pair<std::string, std::string>>& env = {})
{
    Command c;
    c.Argv = {NODEGLASS_BIN};
    c.Cwd = cwd;
    c.Unset = {"ZARED", "NODEGLASS_TELNET"};
    c.Env = env;
    return c;
}

size_t Count(const std::string& in, const std::string& what)
{
    size_t n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
}

// A client that answers the door's offers, offers options of its own and
// then types one key: only the key ends the wait, the door refuses what it
// does not know once, and nothing the client sent is left queued.
TEST(Line, TelnetNegotiationThenOneKey)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    DoorLine d;
    ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path()), true));
    ASSERT_TRUE(d.WaitForBytes(Prompt));
    EXPECT_EQ(d.Received().substr(0, Offers.size()), Offers);

    const std::string options = Cmd(Do, Echo) + Cmd(Do, Sga) + Cmd(Will, Naws) + Iac + char(Sb) + char(Naws) +
                                std::string("\0\x50\0\x19", 4) + Iac + char(Se) + Cmd(Will, Ttype) +
                                Cmd(Will, Ttype) + Cmd(Do, Status) + Iac + "\xf1";  // and a NOP
    d.Send(options);
    // The answers come while the door still waits for its key.
    const std::string answers = Cmd(Dont, Naws) + Cmd(Dont, Ttype) + Cmd(Wont, Status);
    ASSERT_TRUE(d.WaitForBytes(answers));
    const size_t answered = d.Received().find(answers);
    d.Send("k");
    ASSERT_TRUE(d.WaitForExit());
    EXPECT_EQ(d.ExitCode(), 0);
    const std::string& got = d.Received();
    EXPECT_GT(got.find("DELAY"), answered);  // the countdown only after the key
    EXPECT_NE(got.find("\x1b[36m20 "), std::string::npos);
    EXPECT_EQ(Count(got, Offers), 1u);  // the offers' answers are not answered again
    EXPECT_EQ(Count(got, Cmd(Dont, Ttype)), 1u);
    EXPECT_EQ(d.LeftQueued(), "");  // the options and the key, every byte taken
}

// Option bytes and one data byte in one piece: the data byte is the key,
// and a key with telnet's CR NUL is one key.
TEST(Line, OptionBytesThenADataByteInOnePiece)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    DoorLine d;
    ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path()), true));
    ASSERT_TRUE(d.WaitForBytes(Prompt));
    d.Send(Cmd(Will, Naws) + Iac + char(Sb) + char(Naws) + std::string("\0\x50\0\x19", 4) + Iac + char(Se) +
           std::string("\r\0", 2));
    ASSERT_TRUE(d.WaitForExit());
    EXPECT_EQ(d.ExitCode(), 0);
    EXPECT_NE(d.Received().find(" 1 0 "), std::string::npos);  // the whole countdown
    EXPECT_EQ(d.LeftQueued(), "");
}

// On a socket the byte after a key is only looked at: an arrow key in
// telnet, with a command inside it, is one key, and the key after it stays
// queued for the BBS.
TEST(Line, ArrowKeyOnATelnetLineLeavesTheNextKeyQueued)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    DoorLine d;
    ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path()), true));
    ASSERT_TRUE(d.WaitForBytes(Prompt));
    d.Send("\x1b" + Iac + "\xf1[Az");  // ESC, IAC NOP, [ A, then z
    ASSERT_TRUE(d.WaitForExit());
    EXPECT_EQ(d.ExitCode(), 0);
    EXPECT_EQ(d.LeftQueued(), "z");
}

// A 255 of a BBS text in the CP437 mode: IAC IAC on a telnet line, the
// byte itself where no telnet is spoken.
TEST(Line, Byte255OfANameOnTelnetAndPlainLines)
{
    struct Case {
        LineKind Kind;
        std::string Shown;
    };
    const Case cases[] = {{LineKind::Tcp, "Ann\xff\xffOther"}, {LineKind::Unix, "Ann\xffOther"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind == LineKind::Tcp ? "TCP" : "Unix");
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"user.Name=Ann\\xFFOther"}));
        DoorLine d;
        ASSERT_TRUE(d.Start(c.Kind, Door(bbs.Path(), {{"LC_ALL", "C"}})));
        ASSERT_TRUE(d.WaitForBytes(Prompt));
        const std::string& got = d.Received();
        EXPECT_NE(got.find(c.Shown), std::string::npos);
        if (c.Kind == LineKind::Tcp) {
            // After the offers every 255 is doubled.
            for (size_t i = Offers.size(); i < got.size(); ++i) {
                if (got[i] != Iac[0]) continue;
                ASSERT_LT(i + 1, got.size());
                EXPECT_EQ(got[i + 1], Iac[0]) << "a lone IAC at " << i;
                ++i;
            }
        }
        d.HangUp();
        ASSERT_TRUE(d.WaitForExit());
        EXPECT_EQ(d.ExitCode(), 255);
    }
}

// Telnet is spoken on a TCP socket; a Unix socket and a pipe carry none,
// and NODEGLASS_TELNET turns it on or off.
TEST(Line, TelnetOnlyWhereItIsSpoken)
{
    struct Case {
        LineKind Kind;
        const char* Setting;  // NODEGLASS_TELNET, or null
        bool Telnet;
    };
    const Case cases[] = {
        {LineKind::Tcp, nullptr, true},    {LineKind::Tcp, "auto", true},   {LineKind::Tcp, "off", false},
        {LineKind::Unix, nullptr, false},  {LineKind::Unix, "on", true},    {LineKind::Pipe, nullptr, false},
        {LineKind::Pipe, "on", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.Kind)) + " " + (c.Setting ? c.Setting : "unset"));
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
        Command door = Door(bbs.Path());
        if (c.Setting != nullptr) {
            door.Unset = {"ZARED"};
            door.Env.push_back({"NODEGLASS_TELNET", c.Setting});
        }
        DoorLine d;
        ASSERT_TRUE(d.Start(c.Kind, door));
        ASSERT_TRUE(d.WaitForBytes(Prompt));
        EXPECT_EQ(d.Received().compare(0, Offers.size(), Offers) == 0, c.Telnet);
        if (!c.Telnet) {
            EXPECT_EQ(d.Received().find(Iac), std::string::npos);
        }
        d.HangUp();
        ASSERT_TRUE(d.WaitForExit());
        EXPECT_EQ(d.ExitCode(), 255);
    }
}

// A stock telnet client on a terminal, the door behind a TCP listener: the
// door's offers put it in character mode without local echo, so the key
// goes at once and is not shown.
TEST(Line, StockTelnetClientSendsTheKeyAtOnceWithoutEcho)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    e2e::TcpListener listener;
    ASSERT_NE(listener.Port(), 0);
    Terminal client;
    Command telnet;
    telnet.Argv = {"telnet", "127.0.0.1", std::to_string(listener.Port())};
    ASSERT_TRUE(client.Start(telnet));
    int connection = listener.Accept(e2e::DefaultTimeoutMs);
    ASSERT_GE(connection, 0) << client.Describe();
    DoorLine d;
    ASSERT_TRUE(d.StartOn(connection, Door(bbs.Path())));
    ASSERT_TRUE(client.WaitForText(Prompt));
    ASSERT_TRUE(client.WaitForRawInput());  // character mode, no local echo
    client.Send("x");
    ASSERT_TRUE(client.WaitForText(" DELAY: 20 "));
    EXPECT_EQ(client.Row(22).substr(0, 10), " DELAY: 20") << client.Describe();
    EXPECT_FALSE(client.Contains("x DELAY"));
    ASSERT_TRUE(d.WaitForExit());
    EXPECT_EQ(d.ExitCode(), 0);
}

// The caller hangs up during the key wait or the countdown: on every kind
// of line the run ends at once with 255, holding no lock, the BBS files as
// they were, and the sysop's log says so.
TEST(Line, HangUpEndsTheRunOnEveryLine)
{
    enum class Via { Terminal, TcpClose, TcpReset, Unix, Pipe };
    const struct {
        Via Line;
        const char* Name;
    } lines[] = {{Via::Terminal, "terminal"},
                 {Via::TcpClose, "TCP socket closed"},
                 {Via::TcpReset, "TCP socket reset"},
                 {Via::Unix, "Unix socket"},
                 {Via::Pipe, "pipes"}};
    for (const auto& line : lines) {
        for (bool countdown : {false, true}) {
            SCOPED_TRACE(std::string(line.Name) + (countdown ? ", in the countdown" : ", in the key wait"));
            TempDir bbs, logs;
            ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
            const auto before = e2e::DirChecksums(bbs.Path());
            Command door = Door(bbs.Path(), {{"NODEGLASS_LOG", logs.File("log")}});
            Terminal t;
            DoorLine d;
            long long hungUp = 0;
            if (line.Line == Via::Terminal) {
                ASSERT_TRUE(t.Start(door));
                ASSERT_TRUE(t.WaitForText(Prompt));
                ASSERT_TRUE(t.WaitForRawInput());
                if (countdown) {
                    t.Send("k");
                    ASSERT_TRUE(t.WaitForText(" DELAY"));
                }
                hungUp = NowMs();
                t.HangUp();
                ASSERT_TRUE(t.WaitForExit());
                EXPECT_EQ(t.ExitCode(), 255);
            } else {
                const LineKind kind = line.Line == Via::Unix   ? LineKind::Unix
                                      : line.Line == Via::Pipe ? LineKind::Pipe
                                                               : LineKind::Tcp;
                ASSERT_TRUE(d.Start(kind, door));
                ASSERT_TRUE(d.WaitForBytes(Prompt));
                if (countdown) {
                    d.Send("k");
                    ASSERT_TRUE(d.WaitForBytes("DELAY"));
                }
                hungUp = NowMs();
                d.HangUp(line.Line == Via::TcpReset);
                ASSERT_TRUE(d.WaitForExit());
                EXPECT_EQ(d.ExitCode(), 255);
            }
            EXPECT_LT(NowMs() - hungUp, 1000);
            EXPECT_TRUE(e2e::NoLockOn(bbs.File("USER.SL2")));
            EXPECT_TRUE(e2e::NoLockOn(bbs.File("NODES.SL2")));
            EXPECT_EQ(e2e::DirChecksums(bbs.Path()), before);
            const std::string log = e2e::ReadWholeFile(logs.File("log"));
            EXPECT_EQ(Count(log, "\n"), 1u) << log;
            EXPECT_NE(log.find("hang-up, exit 255; the caller's line is gone"), std::string::npos) << log;
        }
    }
}

// Runs the door on a terminal under a shell that, after the door, reads
// whatever the terminal still holds for the next program.
Command DoorThenLeftovers(const std::string& cwd)
{
    Command c;
    c.Argv = {"sh", "-c", "\"$0\"; stty -icanon -echo min 0 time 0; printf 'left:'; od -An -c; printf ':end'",
              NODEGLASS_BIN};
    c.Cwd = cwd;
    c.Unset = {"ZARED"};
    return c;
}

// The door on a terminal under that shell, in a BBS of its own, at its key
// prompt with the terminal raw.
::testing::AssertionResult AtPromptThenLeftovers(Terminal& t, const TempDir& bbs)
{
    if (!e2e::MakeBbs(bbs.Path())) return ::testing::AssertionFailure() << "no BBS made";
    if (!t.Start(DoorThenLeftovers(bbs.Path()))) return ::testing::AssertionFailure() << "not started";
    if (!t.WaitForText(Prompt)) return ::testing::AssertionFailure() << "no prompt: " << t.Describe();
    if (!t.WaitForRawInput()) return ::testing::AssertionFailure() << "not raw: " << t.Describe();
    return ::testing::AssertionSuccess();
}

// What the shell found left on the terminal after the door, as od showed
// it, without its spacing.
std::string Leftovers(const Terminal& t)
{
    const std::string all = t.Text();
    const size_t from = all.find("left:"), to = all.find(":end");
    if (from == std::string::npos || to == std::string::npos || to < from) return "(not shown)";
    std::string left;
    for (char c : all.substr(from + 5, to - from - 5))
        if (c != ' ' && c != '\n') left += c;
    return left;
}

// An arrow key's whole sequence is the one key; a key typed right after it
// stays for the BBS.
TEST(Line, ArrowKeyIsOneKeyAndTheNextStaysQueued)
{
    TempDir bbs;
    Terminal t;
    ASSERT_TRUE(AtPromptThenLeftovers(t, bbs));
    t.Send("\x1b[Ax");  // up arrow, then x, in one piece
    ASSERT_TRUE(t.WaitForText(":end"));
    EXPECT_EQ(Leftovers(t), "x") << t.Describe();
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// A function key in its SS3 form, and one with parameters: nothing left.
TEST(Line, FunctionKeysLeaveNothingQueued)
{
    TempDir bbs;
    Terminal t;
    ASSERT_TRUE(AtPromptThenLeftovers(t, bbs));
    t.Send("\x1b[15;2~");  // shift and F5
    ASSERT_TRUE(t.WaitForText(":end"));
    EXPECT_EQ(Leftovers(t), "") << t.Describe();
}

// A lone Esc is a key: the wait ends; a key typed in the countdown stays.
TEST(Line, LoneEscIsAKey)
{
    TempDir bbs;
    Terminal t;
    ASSERT_TRUE(AtPromptThenLeftovers(t, bbs));
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitForText(" DELAY: 20 "));
    t.Send("y");
    ASSERT_TRUE(t.WaitForText(":end"));
    EXPECT_EQ(Leftovers(t), "y") << t.Describe();
}

// A client that asks for BINARY both ways gets it, and nothing else of the
// negotiation changes: no new offer, the key ends the wait, the countdown
// follows, and a 255 the door sends is still doubled.
TEST(Line, TelnetBinaryIsAcceptedBothWays)
{
    TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"user.Name=Ann\\xFFOther"}));
    DoorLine d;
    ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path(), {{"LC_ALL", "C"}}), true));
    ASSERT_TRUE(d.WaitForBytes(Prompt));
    d.Send(Cmd(Do, Binary) + Cmd(Will, Binary) + Cmd(Do, Binary));
    const std::string answers = Cmd(Will, Binary) + Cmd(Do, Binary);
    ASSERT_TRUE(d.WaitForBytes(answers));
    d.Send("k");
    ASSERT_TRUE(d.WaitForExit());
    EXPECT_EQ(d.ExitCode(), 0);
    const std::string& got = d.Received();
    EXPECT_EQ(got.compare(0, Offers.size(), Offers), 0);
    EXPECT_NE(got.find("Ann\xff\xffOther"), std::string::npos);
    // After the prompt: the two answers, once, then the countdown with no
    // other command and no lone IAC.
    const size_t answered = got.find(answers);
    ASSERT_NE(answered, std::string::npos);
    EXPECT_GT(answered, got.find(Prompt));
    EXPECT_EQ(Count(got, Cmd(Will, Binary)), 1u);
    EXPECT_EQ(Count(got, Cmd(Do, Binary)), 1u);
    const std::string after = got.substr(answered + answers.size());
    EXPECT_EQ(after.find(Iac), std::string::npos);
    EXPECT_NE(after.find(" 1 0 "), std::string::npos);
    EXPECT_EQ(d.LeftQueued(), "");
}

// ---- The bound of a key's escape sequence

// The caller's end of a line, terminal or socket alike.
struct Caller {
    std::function<void(const std::string&)> Send;
    std::function<bool(const std::string&, int)> WaitFor;  // the text shown within the time
};

Caller OnTerminal(Terminal& t)
{
    return {[&t](const std::string& b) { t.Send(b); },
            [&t](const std::string& text, int ms) { return bool(t.WaitForText(text, ms)); }};
}

Caller OnSocket(DoorLine& d)
{
    return {[&d](const std::string& b) { d.Send(b); },
            [&d](const std::string& text, int ms) { return bool(d.WaitForBytes(text, ms)); }};
}

const int DripMs = 90;

struct DripResult {
    long long KeyEndMs = -1;  // from the ESC until the countdown showed; -1: not while dripping
    size_t SentAfter = 0;     // bytes of the drip sent after it showed
};

// Sends ESC, then the bytes of `drip` one every DripMs, watching for the
// countdown that follows the key.
DripResult Drip(const Caller& c, const std::string& drip)
{
    DripResult r;
    const long long esc = NowMs();
    c.Send("\x1b");
    for (size_t i = 0; i < drip.size(); ++i) {
        const long long due = esc + DripMs * static_cast<long long>(i + 1);
        if (r.KeyEndMs < 0) {
            const long long left = due - NowMs();
            if (c.WaitFor(" DELAY", left > 0 ? static_cast<int>(left) : 0)) r.KeyEndMs = NowMs() - esc;
        }
        while (NowMs() < due) {
            timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (r.KeyEndMs >= 0) ++r.SentAfter;
        c.Send(drip.substr(i, 1));
    }
    if (r.KeyEndMs < 0 && c.WaitFor(" DELAY", e2e::DefaultTimeoutMs)) r.KeyEndMs = NowMs() - esc;
    return r;
}

// What is left for the BBS is the drip's tail: no byte lost, every byte
// sent after the key ended among it.
::testing::AssertionResult LeftIsTheTail(const std::string& left, const std::string& drip, size_t sentAfter)
{
    if (left.size() > drip.size() || drip.compare(drip.size() - left.size(), left.size(), left) != 0)
        return ::testing::AssertionFailure() << "left \"" << left << "\" is not the tail of the drip";
    if (left.size() < sentAfter)
        return ::testing::AssertionFailure() << left.size() << " bytes left, " << sentAfter << " sent after the key";
    return ::testing::AssertionSuccess();
}

// A bound on the key's end: the ESC's deadline, and room for a loaded machine.
const long long KeyEndBoundMs = 100 + 400;

std::string DigitDrip() { return "[" + e2e::Times("0123456789", 3); }

// An escape sequence dripped a byte every 90 ms ends at the ESC's deadline,
// not when the drip stops; the rest stays on the terminal for the BBS.
TEST(Line, DrippedSequenceEndsAtItsDeadlineOnATerminal)
{
    TempDir bbs;
    Terminal t;
    ASSERT_TRUE(AtPromptThenLeftovers(t, bbs));
    const std::string drip = DigitDrip();
    const DripResult r = Drip(OnTerminal(t), drip);
    RecordProperty("key_end_ms", std::to_string(r.KeyEndMs));
    EXPECT_GE(r.KeyEndMs, 0) << t.Describe();
    EXPECT_LT(r.KeyEndMs, KeyEndBoundMs);
    ASSERT_TRUE(t.WaitForText(":end"));
    EXPECT_TRUE(LeftIsTheTail(Leftovers(t), drip, r.SentAfter)) << t.Describe();
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// The same on a telnet line, for digits and for telnet commands after the ESC.
TEST(Line, DrippedSequenceEndsAtItsDeadlineOnASocket)
{
    const struct {
        const char* What;
        std::string Bytes;
    } drips[] = {{"digits", DigitDrip()}, {"telnet NOPs", e2e::Times(Iac + "\xf1", 15)}};
    for (const auto& c : drips) {
        SCOPED_TRACE(c.What);
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
        DoorLine d;
        ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path()), true));
        ASSERT_TRUE(d.WaitForBytes(Prompt));
        const DripResult r = Drip(OnSocket(d), c.Bytes);
        RecordProperty(std::string("key_end_ms_") + (c.Bytes[0] == '[' ? "digits" : "nops"),
                       std::to_string(r.KeyEndMs));
        EXPECT_GE(r.KeyEndMs, 0);
        EXPECT_LT(r.KeyEndMs, KeyEndBoundMs);
        d.HangUp();
        ASSERT_TRUE(d.WaitForExit());
        EXPECT_EQ(d.ExitCode(), 255);
        EXPECT_TRUE(LeftIsTheTail(d.LeftQueued(), c.Bytes, r.SentAfter));
    }
}

// Over-long sequences sent at once: 16 bytes, the ESC's included, are the
// key; what comes after them stays for the BBS.
struct LongCase {
    const char* What;
    std::string AfterEsc;  // sent in one piece after the ESC
    std::string Left;      // what the BBS reads after the door
};

std::vector<LongCase> LongCases()
{
    const std::string digits = e2e::Times("0123456789", 3);
    return {{"parameters", "[" + digits + "Az", digits.substr(14) + "Az"},
            {"ESC after ESC", e2e::Times("\x1b", 19) + "z", e2e::Times("\x1b", 4) + "z"}};
}

// od -c's form of the bytes, as Leftovers shows them.
std::string AsOdShows(const std::string& bytes)
{
    std::string shown;
    for (char c : bytes) shown += c == 27 ? std::string("033") : std::string(1, c);
    return shown;
}

TEST(Line, OverLongSequenceIsCutOnATerminal)
{
    for (const LongCase& c : LongCases()) {
        SCOPED_TRACE(c.What);
        TempDir bbs;
        Terminal t;
        ASSERT_TRUE(AtPromptThenLeftovers(t, bbs));
        t.Send("\x1b" + c.AfterEsc);
        ASSERT_TRUE(t.WaitForText(":end"));
        EXPECT_EQ(Leftovers(t), AsOdShows(c.Left)) << t.Describe();
        ASSERT_TRUE(t.WaitForExit());
        EXPECT_EQ(t.ExitCode(), 0);
    }
}

TEST(Line, OverLongSequenceIsCutOnASocket)
{
    for (const LongCase& c : LongCases()) {
        SCOPED_TRACE(c.What);
        TempDir bbs;
        ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
        DoorLine d;
        ASSERT_TRUE(d.Start(LineKind::Tcp, Door(bbs.Path()), true));
        ASSERT_TRUE(d.WaitForBytes(Prompt));
        d.Send("\x1b" + c.AfterEsc);
        ASSERT_TRUE(d.WaitForBytes(" DELAY"));
        d.HangUp();
        ASSERT_TRUE(d.WaitForExit());
        EXPECT_EQ(d.ExitCode(), 255);
        EXPECT_EQ(d.LeftQueued(), c.Left);
    }
}

}  // namespace
