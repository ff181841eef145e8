// MTHOST.COM: a resident test program that plays a DOS multitasker for the
// door. It answers the multitaskers' installation checks as the chosen host
// would, answers that host's time-slice release, and counts every check and
// every release call, by phase of the door's run (the start-up and retry
// pauses, the key wait, the countdown). Everything it does not answer goes
// on to the handlers that were there before it.
//
//   MTHOST HOST [keywait=N]   install, resident. HOST is one of
//       none    answers nothing (plain DOS; the calls are still counted)
//       dv      DESQview: 2B01h with CX = 4445h DX = 5351h gives AL = 00h,
//               15h AX = 1000h answered
//       win     Windows enhanced: 2Fh AX = 1600h gives AL = 03h, 1680h
//               answered (AL = 00h)
//       std     Windows real/standard: 2Fh AX = 4680h gives AX = 0000h
//       os2     OS/2 DOS session: 21h AH = 30h gives AL = 20, 1680h answered
//       ddos1   DoubleDOS, visible partition: 21h AH = E4h gives AL = 1,
//       ddos2   or invisible, AL = 2; EAh and EE01h answered
//     keywait=N: the first N keyboard polls (16h AH = 01h) of the key wait
//     find no key.
//     event=refuse: the BIOS event wait (15h AX = 8300h) refused, AH = 86h
//     and carry, as by a BIOS without it; event=ignore: taken, carry
//     clear, and its flag never set.
//   MTHOST /C FILE            the counts of the resident copy into FILE, one
//                             "name value" line each
#include "Dos.h"
#include "MtState.h"

extern "C" MtState Mt;
extern "C" void MtInt21();
extern "C" void MtInt2F();
extern "C" void MtInt15();
extern "C" void MtInt28();
extern "C" void MtInt1A();
extern "C" void MtInt16();
extern "C" const char _end[];

namespace {

dos::Text Out;

[[noreturn]] void Fail(const char* what, const char* word)
{
    Out.Add("MTHOST: ");
    Out.Add(what);
    Out.Add(" ");
    Out.Add(word);
    Out.Line();
    Out.Show();
    dos::Exit(1);
}

// The whole word, ignoring case.
bool Same(const char* word, const char* name)
{
    uint16_t n = 0;
    while (name[n]) ++n;
    return dos::StartsWith(word, name) && word[n] == 0;
}

void ParseScript(const char* line)
{
    const struct {
        const char* Name;
        uint16_t Kind, DdosAl;
    } hosts[] = {{"none", 0, 0}, {"dv", 2, 0}, {"win", 4, 0}, {"std", 3, 0},
                 {"os2", 5, 0},  {"ddos1", 1, 1}, {"ddos2", 1, 2}};
    char word[64];
    if (!dos::NextWord(line, word, sizeof word)) Fail("no host", "given");
    bool found = false;
    for (const auto& h : hosts)
        if (Same(word, h.Name)) {
            Mt.Kind = h.Kind;
            Mt.DdosAl = h.DdosAl;
            found = true;
        }
    if (!found) Fail("unknown host", word);
    while (dos::NextWord(line, word, sizeof word)) {
        const char* p = word;
        uint32_t n;
        if (Same(p, "event=refuse") || Same(p, "event=ignore")) {
            Mt.EventMode = p[6] == 'r' || p[6] == 'R' ? 1 : 2;
            continue;
        }
        if (!dos::StartsWith(p, "keywait=")) Fail("bad script word", word);
        p += 8;
        if (!dos::ParseNumber(p, n) || *p || n > 1000) Fail("bad script word", word);
        Mt.KeyWaitLeft = uint16_t(n);
    }
}

bool QueryResident(MtState& state)
{
    dos::Regs r = {MT_QUERY, MT_MAGIC, sizeof state, 0, 0, uint16_t(uintptr_t(&state)), false};
    dos::Int21(r);
    return !r.Carry && r.BX == uint16_t(~MT_MAGIC);
}

void Count(const char* name, uint32_t value)
{
    Out.Add(name);
    Out.AddChar(' ');
    Out.AddNumber(value);
    Out.Line();
}

void PerPhase(const char* name, const uint32_t* values)
{
    const char* const phases[MT_PHASES] = {".pauses", ".keywait", ".countdown"};
    for (int i = 0; i < MT_PHASES; ++i) {
        Out.Add(name);
        Count(phases[i], values[i]);
    }
}

int DumpCounts(const char* file)
{
    static MtState s;
    if (!QueryResident(s)) {
        Out.Add("mthost absent");
        Out.Line();
        return Out.SaveAs(file) ? 1 : 2;
    }
    Count("phase", s.Phase);
    Count("check-2B01h", s.CheckDesqview);
    Count("check-1600h", s.Check1600);
    Count("check-30h", s.Check30);
    Count("check-4680h", s.Check4680);
    Count("check-E4h", s.CheckE4);
    Count("call-EAh", s.CallEA);
    Count("locks", s.Locks);
    Count("passes", s.Passes);
    Count("bare-passes", s.Bare);
    Count("edge-readings", s.Edge);
    Count("extra-releases", s.Extra);
    Count("gap-min", s.GapMin);
    Count("gap-max", s.GapMax);
    Count("countdown-ticks", uint16_t(s.EndTick - s.KeyTick));
    PerPhase("15h-1000h", s.R15);
    PerPhase("21h-EE01h", s.REE);
    PerPhase("2Fh-1680h", s.R2F);
    PerPhase("28h", s.R28);
    PerPhase("15h-8300h", s.Ev);
    PerPhase("15h-8300h-taken", s.EvOk);
    PerPhase("15h-8301h", s.EvCancel);
    PerPhase("16h-01h", s.Polls);
    return Out.SaveAs(file) ? 0 : 2;
}

[[noreturn]] void Install()
{
    static MtState present;
    if (QueryResident(present)) Fail("already", "resident");
    Mt.GapMin = 0xFFFF;
    dos::GetVector(0x21, Mt.Old21);
    dos::GetVector(0x2F, Mt.Old2F);
    dos::GetVector(0x15, Mt.Old15);
    dos::GetVector(0x28, Mt.Old28);
    dos::GetVector(0x1A, Mt.Old1A);
    dos::GetVector(0x16, Mt.Old16);
    dos::SetVector(0x21, MtInt21);
    dos::SetVector(0x2F, MtInt2F);
    dos::SetVector(0x15, MtInt15);
    dos::SetVector(0x28, MtInt28);
    dos::SetVector(0x1A, MtInt1A);
    dos::SetVector(0x16, MtInt16);
    Out.Add("MTHOST resident");
    Out.Line();
    Out.Show();
    dos::StayResident(_end);
}

}  // namespace

extern "C" int main()
{
    const char* line = dos::CommandLine();
    const char* rest = line;
    char word[64];
    if (dos::NextWord(rest, word, sizeof word) && word[0] == '/' && (word[1] | 0x20) == 'c' && !word[2]) {
        if (!dos::NextWord(rest, word, sizeof word)) Fail("no file for", "/C");
        return DumpCounts(word);
    }
    ParseScript(line);
    Install();
}
