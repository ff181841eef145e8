// The telnet state machine: what of the client's bytes is a key, and what
// the door answers.
#include <gtest/gtest.h>
#include <string>
#include "platform/posix/Telnet.h"

namespace {

// The two streams are kept apart, so a test sees the order within each but not how data and
// replies interleave.
struct Fed {
    std::string Data;     // the data bytes, in order
    std::string Replies;  // every answer, in order
};

// The machine is taken by reference and keeps its state between calls, so a command begun in one
// call can be finished in the next.
Fed Feed(Telnet& t, const std::string& bytes)
{
    Fed f;
    for (char c : bytes) {
        uint8_t data = 0, reply[TelnetReplyMax];
        // A nonzero start makes a TelnetTake that never sets the reply length show up as a broken
        // bound or stray reply bytes, where 0 would pass as "no answer".
        size_t n = 99;
        // The return value alone tells whether the byte was a key. The value of data cannot,
        // because 0 is a legitimate key too.
        if (TelnetTake(t, uint8_t(c), data, reply, n)) f.Data += char(data);
        EXPECT_LE(n, TelnetReplyMax);
        f.Replies.append(reinterpret_cast<char*>(reply), n);
    }
    return f;
}

// The opening offers are thrown away here, so the Replies of a test hold only what the client's
// bytes provoked. The machine starts with WILL ECHO and WILL SGA outstanding, which is why a first
// DO for either counts as an answer and gets no reply.
Telnet Started()
{
    Telnet t;
    uint8_t offers[TelnetOfferLength];
    TelnetStart(t, offers);
    return t;
}

const std::string Iac = "\xff";
// Appending the option as a char keeps a zero byte, which is what BINARY is; a C string would end
// there.
std::string Cmd(uint8_t verb, uint8_t option) { return Iac + char(verb) + char(option); }

}  // namespace

TEST(Telnet, OffersEchoAndSuppressGoAhead)
{
    Telnet t;
    uint8_t offers[TelnetOfferLength];
    TelnetStart(t, offers);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(offers), sizeof offers),
              Cmd(TelnetWill, TelnetOptEcho) + Cmd(TelnetWill, TelnetOptSga));
}

TEST(Telnet, WhatIsDataAndWhatIsAnswered)
{
    const uint8_t Naws = 31, Ttype = 24, Linemode = 34, Status = 5;
    struct Case {
        const char* What;
        std::string In;
        std::string Data;
        std::string Replies;
    };
    // Each row runs on a fresh machine, so rows may be added or moved freely. A reply is due only
    // when an option changes state or is first refused: after DO ECHO confirms the offer silently,
    // DONT brings WONT and a second DO brings WILL. Inputs holding NUL need an explicit length, as
    // in the CR row: its 9 bytes give 6 keys, since the NUL or LF after a CR is dropped.
    const Case cases[] = {
        {"plain keys", "ab", "ab", ""},
        {"IAC IAC is 255", Iac + Iac + "x", "\xffx", ""},
        {"the answers to the offers", Cmd(TelnetDo, TelnetOptEcho) + Cmd(TelnetDo, TelnetOptSga) + "k", "k", ""},
        {"the client's SGA is welcome", Cmd(TelnetWill, TelnetOptSga), "", Cmd(TelnetDo, TelnetOptSga)},
        {"an unknown offer is refused", Cmd(TelnetWill, Naws) + "q", "q", Cmd(TelnetDont, Naws)},
        {"an unknown request is refused", Cmd(TelnetDo, Status), "", Cmd(TelnetWont, Status)},
        {"BINARY asked both ways is accepted",
         Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetWill, TelnetOptBinary), "",
         Cmd(TelnetWill, TelnetOptBinary) + Cmd(TelnetDo, TelnetOptBinary)},
        {"BINARY asked again is not answered",
         Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetWill, TelnetOptBinary) +
             Cmd(TelnetWill, TelnetOptBinary),
         "", Cmd(TelnetWill, TelnetOptBinary) + Cmd(TelnetDo, TelnetOptBinary)},
        {"BINARY on, then off both ways",
         Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetWill, TelnetOptBinary) + Cmd(TelnetDont, TelnetOptBinary) +
             Cmd(TelnetWont, TelnetOptBinary) + Cmd(TelnetDont, TelnetOptBinary),
         "",
         Cmd(TelnetWill, TelnetOptBinary) + Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetWont, TelnetOptBinary) +
             Cmd(TelnetDont, TelnetOptBinary)},
        {"in BINARY, eight-bit bytes are data and IAC IAC is still 255",
         Cmd(TelnetDo, TelnetOptBinary) + Cmd(TelnetWill, TelnetOptBinary) + "\x80\xfe" + Iac + Iac + "\xb0",
         "\x80\xfe\xff\xb0", Cmd(TelnetWill, TelnetOptBinary) + Cmd(TelnetDo, TelnetOptBinary)},
        {"refused once, not again",
         Cmd(TelnetWill, Ttype) + Cmd(TelnetWill, Ttype) + Cmd(TelnetDo, Linemode) + Cmd(TelnetDo, Linemode), "",
         Cmd(TelnetDont, Ttype) + Cmd(TelnetWont, Linemode)},
        {"a refused offer is not answered", Cmd(TelnetDont, TelnetOptEcho) + Cmd(TelnetDont, TelnetOptEcho), "", ""},
        {"echo switched off after it was on",
         Cmd(TelnetDo, TelnetOptEcho) + Cmd(TelnetDont, TelnetOptEcho) + Cmd(TelnetDo, TelnetOptEcho), "",
         Cmd(TelnetWont, TelnetOptEcho) + Cmd(TelnetWill, TelnetOptEcho)},
        {"SGA on, then off", Cmd(TelnetWill, TelnetOptSga) + Cmd(TelnetWill, TelnetOptSga) + Cmd(TelnetWont, TelnetOptSga)
         + Cmd(TelnetWont, TelnetOptSga), "", Cmd(TelnetDo, TelnetOptSga) + Cmd(TelnetDont, TelnetOptSga)},
        {"a subnegotiation is taken whole, 255 and SE inside it too",
         Iac + "\xfa\x1f\x00\x50" + Iac + Iac + "\xf0\x19" + Iac + "\xf0" + "z", "z", ""},
        {"commands without an option", Iac + "\xf1" + Iac + "\xf9" + Iac + "\xf6" + Iac + "\xf4" + "y", "y", ""},
        {"CR NUL and CR LF are one 13", std::string("\r\0a\r\nb\r\r\0", 9), "\ra\rb\r\r", ""},
        {"a NUL or LF on its own is a key", std::string("\0\n", 2), std::string("\0\n", 2), ""},
        {"CR then IAC IAC", "\r" + Iac + Iac, "\r\xff", ""},
    };
    for (const Case& c : cases) {
        Telnet t = Started();
        Fed f = Feed(t, c.In);
        EXPECT_EQ(f.Data, c.Data) << c.What;
        EXPECT_EQ(f.Replies, c.Replies) << c.What;
        // Each input ends on a complete command, so a machine still waiting for an option or for
        // the end of a subnegotiation fails here even if its data and replies matched.
        EXPECT_TRUE(TelnetBetweenCommands(t)) << c.What;
    }
}

TEST(Telnet, CommandsSplitAcrossReads)
{
    Telnet t = Started();
    const std::string in = Cmd(TelnetWill, 31) + Iac + "\xfa\x1f\x00\x50\x00\x18" + Iac + "\xf0" + "k";
    std::string data, replies;
    for (size_t i = 0; i < in.size(); ++i) {
        // Feed passes single bytes anyway; cutting the input here allows a check of the state
        // after each one. The last two positions are the SE and the plain "k".
        Fed f = Feed(t, in.substr(i, 1));
        // Between commands only after the WILL's option and after the SE.
        EXPECT_EQ(TelnetBetweenCommands(t), i == 2 || i + 2 >= in.size()) << i;
        data += f.Data;
        replies += f.Replies;
    }
    EXPECT_EQ(data, "k");
    EXPECT_EQ(replies, Cmd(TelnetDont, 31));
}

// The counterpart of the IAC IAC input case: a 255 sent to the client must be doubled to be read
// as data. Two bytes are therefore the longest result, and the size of the buffer.
TEST(Telnet, OutputDoublesIac)
{
    uint8_t out[2];
    EXPECT_EQ(TelnetEscape('a', out), 1u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(TelnetEscape(255, out), 2u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
}
