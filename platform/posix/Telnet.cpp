// The telnet state machine of the caller's line.
//
// Each option has two sides: the door's ("us": WILL/WONT from the door, DO
// and DONT from the client) and the client's ("him"). An option's side is
// on or off, and a request the door made is remembered until the answer
// comes, so that the answer is not taken as a new request and answered in
// turn (RFC 854: a request to enter a mode already in force is not
// acknowledged).
#include "platform/posix/Telnet.h"

namespace {

enum : uint8_t {
    PhaseData,
    PhaseIac,       // IAC seen
    PhaseOption,    // IAC WILL/WONT/DO/DONT seen, the option byte next
    PhaseSub,       // inside IAC SB ... IAC SE
    PhaseSubIac,    // IAC inside a subnegotiation
};

enum : uint8_t {
    UsOn = 1,
    UsAsked = 2,
    HimOn = 4,
    UsRefused = 8,   // a DO for an option the door does not do, refused once
    HimRefused = 16, // a WILL for an option the door does not want, refused once
};

// BINARY both ways (RFC 856) when the client asks: the door sends bytes
// above 127 (CP437 bytes, UTF-8 glyphs), which a client outside binary mode
// may strip to seven bits. The door does not offer it itself.
bool WeDo(uint8_t option)
{
    return option == TelnetOptEcho || option == TelnetOptSga || option == TelnetOptBinary;
}

bool WeWantHim(uint8_t option) { return option == TelnetOptSga || option == TelnetOptBinary; }

size_t Say(uint8_t* reply, uint8_t verb, uint8_t option)
{
    reply[0] = TelnetIac;
    reply[1] = verb;
    reply[2] = option;
    return 3;
}

size_t Negotiate(Telnet& t, uint8_t verb, uint8_t option, uint8_t* reply)
{
    uint8_t& o = t.Option[option];
    switch (verb) {
    case TelnetDo:
        if (o & UsOn) return 0;
        if (o & UsAsked) {
            o = uint8_t((o & ~UsAsked) | UsOn);
            return 0;
        }
        if (WeDo(option)) {
            o |= UsOn;
            return Say(reply, TelnetWill, option);
        }
        if (o & UsRefused) return 0;
        o |= UsRefused;
        return Say(reply, TelnetWont, option);
    case TelnetDont:
        if (o & UsAsked) {
            o = uint8_t(o & ~UsAsked);  // the offer refused: nothing to answer
            return 0;
        }
        if (o & UsOn) {
            o = uint8_t(o & ~UsOn);
            return Say(reply, TelnetWont, option);
        }
        return 0;
    case TelnetWill:
        if (o & HimOn) return 0;
        if (WeWantHim(option)) {
            o |= HimOn;
            return Say(reply, TelnetDo, option);
        }
        if (o & HimRefused) return 0;
        o |= HimRefused;
        return Say(reply, TelnetDont, option);
    default:  // WONT
        if (o & HimOn) {
            o = uint8_t(o & ~HimOn);
            return Say(reply, TelnetDont, option);
        }
        return 0;
    }
}

}  // namespace

void TelnetStart(Telnet& t, uint8_t* out)
{
    t.Phase = PhaseData;
    t.Verb = 0;
    t.AfterCr = false;
    for (uint8_t& o : t.Option) o = 0;
    t.Option[TelnetOptEcho] = UsAsked;
    t.Option[TelnetOptSga] = UsAsked;
    Say(out, TelnetWill, TelnetOptEcho);
    Say(out + 3, TelnetWill, TelnetOptSga);
}

bool TelnetTake(Telnet& t, uint8_t byte, uint8_t& data, uint8_t* reply, size_t& replyLen)
{
    replyLen = 0;
    switch (t.Phase) {
    case PhaseData:
        if (byte == TelnetIac) {
            t.Phase = PhaseIac;
            return false;
        }
        if (t.AfterCr && (byte == 0 || byte == 10)) {
            t.AfterCr = false;
            return false;
        }
        t.AfterCr = byte == 13;
        data = byte;
        return true;
    case PhaseIac:
        t.Phase = PhaseData;
        if (byte == TelnetIac) {
            t.AfterCr = false;
            data = TelnetIac;
            return true;
        }
        if (byte >= TelnetWill) {
            t.Verb = byte;
            t.Phase = PhaseOption;
        } else if (byte == TelnetSb) {
            t.Phase = PhaseSub;
        }
        // Every other command (NOP, GA, AYT, IP, a stray SE...) is taken as
        // it is: none of them is a key.
        return false;
    case PhaseOption:
        t.Phase = PhaseData;
        replyLen = Negotiate(t, t.Verb, byte, reply);
        return false;
    case PhaseSub:
        if (byte == TelnetIac) t.Phase = PhaseSubIac;
        return false;
    default:  // PhaseSubIac
        // IAC SE ends it; IAC IAC is a 255 inside it; anything else is taken
        // as the end too, so that a broken subnegotiation cannot swallow
        // every later key.
        t.Phase = byte == TelnetIac ? PhaseSub : PhaseData;
        return false;
    }
}

bool TelnetBetweenCommands(const Telnet& t) { return t.Phase == PhaseData; }

size_t TelnetEscape(uint8_t byte, uint8_t* out)
{
    out[0] = byte;
    if (byte != TelnetIac) return 1;
    out[1] = TelnetIac;
    return 2;
}
