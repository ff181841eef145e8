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
//   Locks and unlocks the script leaves alone are granted.
//   HOOK /C FILE        write the counts of the resident copy and the DOS date
//                       into FILE, one "name value" line each
//   HOOK /S FILE        write the screen as it stood at the first clear of
//                       the whole screen (INT 10h AX = 0600h): 4000 bytes of
//                       character and attribute pairs, the cursor's row and
//                       column; no file and exit code 1 when there was no
//                       clear
#include "Dos.h"
#include "HookState.h"

extern "C" HookState Hook;
extern "C" void HookInt21();
extern "C" void HookInt1A();
extern "C" void HookInt10();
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
    Out.Add("HOOK resident");
    Out.Line();
    Out.Show();
    // Keeps the PSP and the image; the stack above it is given back.
    uint16_t paragraphs = uint16_t((uintptr_t(_end) + 15) >> 4);
    dos::Regs r = {0x3100, 0, 0, paragraphs, 0, 0, false};
    dos::Int21(r);
    dos::Exit(3);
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
