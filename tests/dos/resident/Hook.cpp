// HOOK.COM: a resident test program that answers the region lock, the read
// and the BIOS time of day as its command line scripts them, and counts what
// it saw.
//
//   HOOK word...        install, resident, with the script of the words:
//     lock=C            refuse every lock (5Ch, AL = 0) with code C
//     lock=C*N          refuse the first N locks with C, grant the rest
//     unlock=C[*N]      the same for unlocks (AL = 1)
//     read=C[*N][@S]    refuse reads (3Fh) with C, every one or the first N,
//                       only those of S bytes when S is given; the others
//                       and the later ones go on to DOS
//     midnight=K        the K-th time-of-day reading (1Ah, AH = 00h) reports
//                       the midnight flag, that one only
//     critical=F:E[*N][@S][!]  calls of F (open 3Dh, read 3Fh, find 4Eh)
//                       meet a critical error E (INT 24h, DI = E, e.g. 2:
//                       drive not ready), every one or the first N, for
//                       reads only those of S bytes when S is given; with !
//                       the errors do not allow Fail; the handler's answer
//                       is applied as DOS applies it
//     break=K           the K-th unlock raises DOS's Ctrl-C (INT 23h); a
//                       handler of the hook's own stands for the BBS's, which
//                       asks DOS to end the program
//     ctrlbreak=K       the K-th unlock raises Ctrl-Break (INT 1Bh); a
//                       handler of the hook's own stands for DOS's, after
//                       which DOS's next call raises Ctrl-C as break=K does
//     cli               the hook's own answers (locks, unlocks, refused
//                       reads) hand control back with interrupts off
//     pass              locks and unlocks are counted and go on to DOS
//                       (a DOS with file sharing answers them)
//   Locks and unlocks the script leaves alone are granted, unless pass. The vectors 1Bh,
//   22h, 23h and 24h are recorded once the hook is resident.
//   HOOK /C FILE        write the counts of the resident copy and the DOS date
//                       into FILE, one "name value" line each
//   HOOK /S FILE        write the screen as it stood at the first clear of
//                       the whole screen (INT 10h AX = 0600h): 4000 bytes of
//                       character and attribute pairs, the cursor's row and
//                       column; no file and exit code 1 when there was no
//                       clear
//   The counts end with each recorded vector, "same" or "moved" now, and
//   "door-vectors N": how many of the 256 vectors point into the 64 KiB of
//   the program that ended last.
#include "Dos.h"
#include "HookState.h"

extern "C" HookState Hook;
extern "C" void HookInt21();
extern "C" void HookInt1A();
extern "C" void HookInt10();
extern "C" void HookInt23();
extern "C" void HookInt1B();
extern "C" const char _end[];

namespace {

using dos::Text;

Text Out;

[[noreturn]] void Fail(const char* what, const char* word)
{
    Out.Add("HOOK: ");
    Out.Add(what);
    Out.Add(" ");
    Out.Add(word);
    Out.Line();
    Out.Show();
    dos::Exit(1);
}

// C, C*N: a code and how many refusals (HOOK_ALWAYS without *N).
bool ParseRefusal(const char*& p, uint16_t& code, uint16_t& left)
{
    uint32_t n;
    if (!dos::ParseNumber(p, n) || n == 0 || n > 255) return false;
    code = uint16_t(n);
    left = HOOK_ALWAYS;
    if (*p == '*') {
        ++p;
        if (!dos::ParseNumber(p, n) || n == 0 || n >= HOOK_ALWAYS) return false;
        left = uint16_t(n);
    }
    return true;
}

// F:E[*N][@S] of the critical-error script.
bool ParseCritical(const char*& p)
{
    static const struct {
        const char* Name;
        uint16_t Function;
    } Functions[] = {{"open:", 0x3D}, {"read:", 0x3F}, {"find:", 0x4E}};
    for (const auto& f : Functions) {
        if (!dos::StartsWith(p, f.Name)) continue;
        p += 5;
        uint32_t n;
        if (!dos::ParseNumber(p, n) || n > 255) return false;
        Hook.CritFunction = f.Function;
        Hook.CritCode = uint16_t(n);
        Hook.CritLeft = HOOK_ALWAYS;
        if (*p == '*') {
            ++p;
            if (!dos::ParseNumber(p, n) || n == 0 || n >= HOOK_ALWAYS) return false;
            Hook.CritLeft = uint16_t(n);
        }
        if (*p == '@') {
            ++p;
            if (f.Function != 0x3F || !dos::ParseNumber(p, n) || n == 0 || n >= 0x10000) return false;
            Hook.CritSize = uint16_t(n);
        }
        if (*p == '!') {
            ++p;
            Hook.CritNoFail = 1;
        }
        return true;
    }
    return false;
}

bool ParseBreak(const char*& p, uint16_t vector)
{
    uint32_t k;
    if (!dos::ParseNumber(p, k) || k == 0 || k >= 0x10000) return false;
    Hook.BreakAt = uint16_t(k);
    Hook.BreakVector = vector;
    return true;
}

void ParseScript(const char* line)
{
    char word[64];
    while (dos::NextWord(line, word, sizeof word)) {
        const char* p = word;
        bool ok = false;
        if (dos::StartsWith(p, "lock=")) {
            p += 5;
            ok = ParseRefusal(p, Hook.LockCode, Hook.LockLeft);
        } else if (dos::StartsWith(p, "unlock=")) {
            p += 7;
            ok = ParseRefusal(p, Hook.UnlockCode, Hook.UnlockLeft);
        } else if (dos::StartsWith(p, "read=")) {
            p += 5;
            ok = ParseRefusal(p, Hook.ReadCode, Hook.ReadLeft);
            uint32_t size;
            if (ok && *p == '@') {
                ++p;
                ok = dos::ParseNumber(p, size) && size > 0 && size < 0x10000;
                Hook.ReadSize = uint16_t(size);
            }
        } else if (dos::StartsWith(p, "midnight=")) {
            p += 9;
            uint32_t k;
            ok = dos::ParseNumber(p, k) && k > 0 && k < 0x10000;
            Hook.MidnightAt = uint16_t(k);
        } else if (dos::StartsWith(p, "critical=")) {
            p += 9;
            ok = ParseCritical(p);
        } else if (dos::StartsWith(p, "break=")) {
            p += 6;
            ok = ParseBreak(p, 0x23);
        } else if (dos::StartsWith(p, "ctrlbreak=")) {
            p += 10;
            ok = ParseBreak(p, 0x1B);
        } else if (dos::StartsWith(p, "cli")) {
            p += 3;
            Hook.AnswerCli = 1;
            ok = true;
        } else if (dos::StartsWith(p, "pass")) {
            p += 4;
            Hook.PassRegions = 1;
            ok = true;
        }
        if (!ok || *p) Fail("bad script word", word);
    }
}

// The resident copy's block or screen, or false when none is installed.
bool QueryResident(uint8_t query, void* into, uint16_t size)
{
    dos::Regs r = {uint16_t(0x5C00 | query), HOOK_MAGIC, size, 0, 0, uint16_t(uintptr_t(into)), false};
    dos::Int21(r);
    return !r.Carry && r.BX == uint16_t(~HOOK_MAGIC);
}

bool QueryResident(HookState& state) { return QueryResident(HOOK_QUERY, &state, sizeof state); }

int DumpScreen(const char* file)
{
    static HookState s;
    static uint8_t screen[HOOK_SCREEN_SIZE];
    if (!QueryResident(s) || !s.Snapped) return 1;
    QueryResident(HOOK_QUERY_SCREEN, screen, sizeof screen);
    uint16_t h = dos::Create(file);
    if (h == 0xFFFF) return 2;
    dos::Write(h, screen, sizeof screen);
    dos::Close(h);
    return 0;
}

const uint8_t Recorded[] = {HOOK_VECTOR_LIST};

void Count(const char* name, uint32_t value)
{
    Out.Add(name);
    Out.AddChar(' ');
    Out.AddNumber(value);
    Out.Line();
}

int DumpCounts(const char* file)
{
    static HookState s;
    if (QueryResident(s)) {
        Count("lock-calls", s.LockCalls);
        Count("locks-refused", s.LocksRefused);
        Count("unlock-calls", s.UnlockCalls);
        Count("unlocks-refused", s.UnlocksRefused);
        Count("read-calls", s.ReadCalls);
        Count("reads-refused", s.ReadsRefused);
        Count("clock-readings", s.ClockReadings);
        Count("midnights", s.Midnights);
        Count("date-set-calls", s.DateSetCalls);
        Count("dates-set", s.DatesSet);
        Out.Add("last-lock ");
        Out.AddNumber(s.LockOffset);
        Out.AddChar(' ');
        Out.AddNumber(s.LockLength);
        Out.Line();
        Count("critical-raised", s.CritRaised);
        static const char* const Answers[] = {"critical-ignore", "critical-retry", "critical-abort",
                                              "critical-fail"};
        for (int a = 0; a < 4; ++a) Count(Answers[a], s.CritAnswers[a]);
        Count("critical-clobbered", s.CritClobbered);
        Count("critical-dos-calls", s.CritDosCalls);
        Count("breaks-raised", s.BreaksRaised);
        for (unsigned i = 0; i < sizeof Recorded; ++i) {
            uint16_t now[2];
            dos::GetVector(Recorded[i], now);
            static const char Hex[] = "0123456789ABCDEF";
            char name[] = "vector-00";
            name[7] = Hex[Recorded[i] >> 4];
            name[8] = Hex[Recorded[i] & 15];
            Out.Add(name);
            Out.Add(now[0] == s.Vectors[i][0] && now[1] == s.Vectors[i][1] ? " same" : " moved");
            Out.Line();
        }
        // Vectors into the 64 KiB from the ended program's PSP on.
        uint32_t from = uint32_t(s.EndedPsp) << 4, into = 0;
        for (uint16_t v = 0; v < 256; ++v) {
            uint32_t at = (uint32_t(dos::FarWord(0, uint16_t(v * 4 + 2))) << 4) + dos::FarWord(0, uint16_t(v * 4));
            if (s.EndedPsp != 0 && at >= from && at < from + 0x10000) ++into;
        }
        Count("door-vectors", into);
    } else {
        Out.Add("hook absent");
        Out.Line();
    }
    dos::Regs r = {0x2A00, 0, 0, 0, 0, 0, false};
    dos::Int21(r);
    Out.Add("date ");
    Out.AddNumber(r.CX, 4);
    Out.AddChar('-');
    Out.AddNumber(r.DX >> 8, 2);
    Out.AddChar('-');
    Out.AddNumber(r.DX & 0xFF, 2);
    Out.Line();
    return Out.SaveAs(file) ? 0 : 2;
}

[[noreturn]] void Install()
{
    static HookState present;
    if (QueryResident(present)) Fail("already", "resident");
    dos::GetVector(0x21, Hook.Old21);
    dos::GetVector(0x1A, Hook.Old1A);
    dos::GetVector(0x10, Hook.Old10);
    dos::SetVector(0x21, HookInt21);
    dos::SetVector(0x1A, HookInt1A);
    dos::SetVector(0x10, HookInt10);
    dos::Regs version = {0x3000, 0, 0, 0, 0, 0, false};
    dos::Int21(version);
    Hook.DosVersion = uint16_t((version.AX & 0xFF) << 8 | version.AX >> 8);
    if (Hook.BreakVector == 0x1B) dos::SetVector(0x1B, HookInt1B);
    if (Hook.BreakVector != 0) {
        // DOS puts INT 23h back from the PSP as the hook goes resident, and
        // every program after it starts with that vector.
        dos::SetVector(0x23, HookInt23);
        asm volatile("movw %0, 0x0E\n\tmovw %%cs, 0x10" : : "r"(uint16_t(uintptr_t(HookInt23))) : "memory");
    }
    for (unsigned i = 0; i < sizeof Recorded; ++i) dos::GetVector(Recorded[i], Hook.Vectors[i]);
    Out.Add("HOOK resident");
    Out.Line();
    Out.Show();
    dos::StayResident(_end);
}

}  // namespace

extern "C" int main()
{
    const char* line = dos::CommandLine();
    const char* p = line;
    char word[64];
    const char* rest = p;
    if (dos::NextWord(rest, word, sizeof word) && word[0] == '/' && word[1] && !word[2]) {
        char mode = char(word[1] | 0x20);
        if (!dos::NextWord(rest, word, sizeof word)) Fail("no file for", "/C or /S");
        if (mode == 'c') return DumpCounts(word);
        if (mode == 's') return DumpScreen(word);
    }
    ParseScript(line);
    Install();
}
