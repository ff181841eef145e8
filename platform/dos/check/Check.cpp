// NGCHECK: runs the door's own start on this node (door/Program.cpp,
// DoorStart) on a platform of its own that paints nothing, waits for
// nothing and writes nothing (CheckPlatform.h), and reports what the start
// met: the machine, every search, open, read, held write and lock with its
// DOS path and outcome, the settings it took from CONFIG.SL2, and how the
// start ended, with the cause and the cure where a sysop's known mistake
// explains how it ended. Where another node held a lock the door takes,
// the start is run for both of that node's choices: the lock kept, and the
// lock let go, in that order, the one met now marked as such.
//
// Exit codes, from the door's end (the door's own code in brackets):
//   0  the door would run: its start returned;
//   1  a BBS file could not be opened (0);
//   2  CONFIG.SL2 of another size or version (1);
//   4  file sharing refused the lock, or the DOS is too old for multinode (2);
//   5  a read or write failed (2), or the door took its error exit (NNN).
// With both of another node's choices, the code is the first of them that is
// not 0, the lock kept first. The start-up's own: 3, a processor older than a
// 386; 203, too little memory. 255: Ctrl-Break or Ctrl-C during the check.
#include "bbsdata/Config.h"
#include "bbsdata/NodeFiles.h"
#include "bbsdata/Records.h"
#include "bbsdata/UserFile.h"
#include "door/Program.h"
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Version.h"
#include "platform/dos/check/CheckPlatform.h"
#include "platform/dos/check/Processor.h"
#include "platform/dos/check/Report.h"
#include "sharefile/RetriedIo.h"

namespace {

using check::Calls;
using check::EndKind;
using check::Event;
using check::EventKind;
using check::RunRecord;

// One run of the door's start and what the caller would see after it.
struct Outcome {
    RunRecord Record;
    bool AccountEmpty;
    PString CallerName;
};

void DoorRun()
{
    DoorStart();
    CloseDoorFiles();
}

void RunStart(check::LockMode mode, Outcome& out)
{
    // The door starts with its buffers zero, as DOS loads it.
    MemFill(UserBuffer, 0, sizeof UserBuffer);
    MemFill(NodeZeroBuffer, 0, sizeof NodeZeroBuffer);
    check::Run(mode, DoorRun, out.Record);
    out.AccountEmpty = true;
    for (uint8_t b : UserBuffer)
        if (b != 0) out.AccountEmpty = false;
    UserRecord user;
    UnpackUserRecord(UserBuffer, user);
    out.CallerName = user.Name;
}

// NGCHECK's code for how the door's start ended (the table above); a door's
// exit code 2 is told apart by what was refused last, a transfer or a lock.
uint8_t CheckCode(const RunRecord& r)
{
    if (r.End == EndKind::Returned) return 0;
    if (r.End == EndKind::RunError) return 5;
    switch (r.Code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return r.TransferFailed ? 5 : 4;
    default: return r.Code;
    }
}

const char* NameOf(const RunRecord& r, const Event& e) { return r.Seen.Names[e.Name]; }

// ------------------------------------------------------------------ system

// The current drive and directory, as DOS gives them: "C:\SL".
void CurrentDirectory(PString& out)
{
    Registers drive = Call(0x21, 0x1900);
    char dir[64];
    Registers r = {};
    r.AX = 0x4700;  // DL = 0: the current drive
    r.SI = uint16_t(reinterpret_cast<uintptr_t>(dir));
    CallRegs(0x21, r);
    if (Carry(r)) dir[0] = 0;
    dir[sizeof dir - 1] = 0;
    PStrClear(out);
    PStrAppendChar(out, uint8_t('A' + RegLo(drive.AX)));
    PStrAppend(out, ":\\");
    PStrAppend(out, dir);
}

const char* MultitaskerName()
{
    switch (MultitaskerKind) {
    case 1: return "DoubleDOS";
    case 2: return "DESQview";
    case 3: return "Windows, real or standard mode";
    case 4: return "Windows, enhanced mode";
    case 5: return "OS/2";
    default: return "none";
    }
}

void PutTwoDigits(uint8_t n)
{
    PutChar(uint8_t('0' + n / 10 % 10));
    PutChar(uint8_t('0' + n % 10));
}

void CheckSystem()
{
    PutLine("System");
    PutLabel("DOS version");
    PutNumber(DosVersion.Major);
    PutChar('.');
    PutTwoDigits(DosVersion.Minor);
    PutLine();
    PutLabel("Processor");
    PutLine(ProcessorClass());
    PutLabel("Multitasker");
    PutLine(MultitaskerName());
    PutLabel("Current directory");
    PString dir;
    CurrentDirectory(dir);
    PutStoredText(dir);
    PutLine();
    // ZARED as the door takes it, its first ZaredLimit characters, and its
    // whole length when it is longer.
    PString zared;
    GetEnv("ZARED", zared);
    PutLabel("ZARED");
    uint8_t whole = zared.Len;
    if (whole == 0) {
        Put("not set");
    } else {
        if (zared.Len > ZaredLimit) zared.Len = ZaredLimit;
        PutQuoted(zared);
    }
    if (whole > ZaredLimit) {
        Put(" (its first ");
        PutNumber(ZaredLimit);
        Put(" of ");
        PutNumber(whole);
        Put(" bytes, as the door takes it)");
    }
    PutLine();
}

// ------------------------------------------------------------------ steps

uint32_t Seconds(uint32_t micros) { return (micros + 500000) / 1000000; }

void AppendSeconds(PString& s, uint32_t micros)
{
    PStrAppend(s, "about ");
    PStrAppendInt(s, int32_t(Seconds(micros)));
    PStrAppend(s, " s");
}

// True when event i is an open of a file right after a read past its end:
// the door opens it again to see whether another node made it longer.
bool ReopenedToSeeItGrow(const Calls& c, uint8_t i)
{
    const Event& e = c.Events[i];
    if (e.Kind != EventKind::Open || !e.Again || i == 0) return false;
    const Event& before = c.Events[i - 1];
    return before.Kind == EventKind::Read && before.Code == IoShortRead && before.Name == e.Name;
}

void AppendOutcome(PString& out, const Calls& c, uint8_t i)
{
    const Event& e = c.Events[i];
    if (e.Code != 0 && !(e.Kind == EventKind::Read && e.Code == IoShortRead)) {
        AppendDosError(out, e.Code);
        return;
    }
    switch (e.Kind) {
    case EventKind::Search:  // the door searches for CONFIG.SL2 only
        PStrAppend(out, "found, ");
        AppendSize(out, e.Size);
        PStrAppend(out, ", wanted ");
        PStrAppendInt(out, ConfigRecordSize);
        break;
    case EventKind::Open:
        PStrAppend(out, e.Again ? "opened again, " : "opened, ");
        AppendSize(out, e.Size);
        if (ReopenedToSeeItGrow(c, i)) PStrAppend(out, ", to see whether another node made it longer");
        break;
    case EventKind::Read:
        PStrAppend(out, e.Code != 0 ? "past the end of the file" : e.Held ? "read, with what the door wrote" : "read");
        break;
    case EventKind::Write:
        PStrAppend(out, e.Held ? "zeros, held in memory, not written" : "held in memory, not written");
        break;
    case EventKind::Lock: PStrAppend(out, "taken"); break;
    case EventKind::Unlock: PStrAppend(out, "released"); break;
    case EventKind::Create: PStrAppend(out, "held in memory, not created"); break;
    }
}

// "bytes FIRST to LAST" of a transfer or lock, both unsigned; the last
// counted past 4 GiB where the range runs past DOS's last offset.
void PutRange(const Event& e)
{
    Put("bytes ");
    PutNumber(e.From);
    Put(" to ");
    PutNumber(int64_t(e.From) + int64_t(uint32_t(e.To - e.From)) - 1);
}

// The events of run `r` from `first` up to `end`, one line each; a run of
// equal tries with their count and, from a second on, their time.
void PutSteps(const RunRecord& r, uint8_t first, uint8_t end)
{
    static const char* const Labels[] = {"Search", "Open", "Read", "Write", "Lock", "Unlock", "Create"};
    const Calls& c = r.Seen;
    for (uint8_t i = first; i < end; ++i) {
        const Event& e = c.Events[i];
        PutLabel(Labels[uint8_t(e.Kind)]);
        PutQuotedName(NameOf(r, e));
        if (e.Kind >= EventKind::Read && e.Kind <= EventKind::Unlock) {
            Put(", ");
            PutRange(e);
        }
        PString out;
        PStrClear(out);
        AppendOutcome(out, c, i);
        if (e.Tries > 1) {
            PStrAppend(out, ", ");
            PStrAppendInt(out, e.Tries);
            PStrAppend(out, " tries");
            uint32_t next = i + 1 < c.Count ? c.Events[i + 1].At : r.Micros;
            if (Seconds(next - e.At) > 0) {
                PStrAppend(out, ", ");
                AppendSeconds(out, next - e.At);
            }
        }
        PutOutcomeLine(out);
    }
    if (end == c.Count && c.Dropped != 0) {
        Put("  (");
        PutNumber(c.Dropped);
        PutLine(" more calls, not shown)");
    }
}

// The first lock event of run `r` (its count of events when none).
uint8_t FirstLock(const RunRecord& r)
{
    uint8_t i = 0;
    while (i < r.Seen.Count && r.Seen.Events[i].Kind != EventKind::Lock) ++i;
    return i;
}

// True when the run met a refused lock and went on past it: the outcome
// then depends on how long the other node holds it.
bool LockRefusedAndRetried(const RunRecord& r)
{
    const Calls& c = r.Seen;
    for (uint8_t i = 0; i < c.Count; ++i) {
        const Event& e = c.Events[i];
        bool last = i + 1 == c.Count && r.End != EndKind::Returned;
        if (e.Kind == EventKind::Lock && e.Code != 0 && !last) return true;
    }
    return false;
}

// True when the last lock try of the run was refused.
bool LockGivenUp(const RunRecord& r)
{
    bool refused = false;
    for (uint8_t i = 0; i < r.Seen.Count; ++i)
        if (r.Seen.Events[i].Kind == EventKind::Lock) refused = r.Seen.Events[i].Code != 0;
    return refused;
}

// --------------------------------------------------------------- settings

const char* DelayClock()
{
    switch (DelayMethod) {
    case 0: return ": the BIOS time of day";
    case 1: return ": the DOS time";
    case 2: return ": the BIOS tick count";
    default: return ": no pause at all";
    }
}

void PutSettings()
{
    PutLine("Settings from CONFIG.SL2");
    PutLabel("Version");
    PutNumber(Config.Version);
    Put(", wanted ");
    PutNumber(LowestConfigVersion);
    PutLine(" or more");
    PutLabel("System name");
    PutQuoted(Config.SystemName);
    PutLine();
    PutLabel("Node number");
    PutNumber(Config.NodeNumber);
    PutLine();
    PutLabel("Node count");
    PutNumber(Config.NodeCount);
    PutLine(MultinodeActive ? ": multinode, region locks in use" : ": single node, no region locks");
    PutLabel("DataPath");
    PutQuoted(Config.DataPath);
    PutLine();
    PutLabel("DelayMethod");
    PutNumber(DelayMethod);
    PutLine(DelayClock());
    PutLabel("Caller's record");
    PutNumber(Config.CurrentUserRecord);
    PutLine();
}

// True when run `r` read CONFIG.SL2's record: the settings are the door's.
bool ConfigRead(const RunRecord& r)
{
    for (uint8_t i = 0; i < r.Seen.Count; ++i) {
        const Event& e = r.Seen.Events[i];
        if (e.Kind == EventKind::Read && e.Code == 0 && check::SameName(NameOf(r, e), ConfigFile.Name)) return true;
    }
    return false;
}

// ------------------------------------------------------------------ advice

// The search of run `r` that found CONFIG.SL2, or null.
const Event* ConfigFound(const RunRecord& r)
{
    for (uint8_t i = 0; i < r.Seen.Count; ++i) {
        const Event& e = r.Seen.Events[i];
        if (e.Kind == EventKind::Search && e.Code == 0) return &e;
    }
    return nullptr;
}

// The directory part of a DOS name: up to its last backslash or colon.
void DirectoryOf(const char* name, PString& dir)
{
    PStrClear(dir);
    uint8_t end = 0;
    for (uint8_t i = 0; name[i] != 0; ++i)
        if (name[i] == '\\' || name[i] == ':') end = uint8_t(i + 1);
    PStrAppendBytes(dir, reinterpret_cast<const uint8_t*>(name), end);
}

// True when the DOS name `name` starts with the text `head`.
bool StartsWith(const char* name, const PString& head)
{
    for (uint8_t i = 0; i < head.Len; ++i)
        if (name[i] != char(head.Chars[i])) return false;
    return true;
}

// The first open of run `r` that DOS refused for a name in the DataPath.
const Event* FailedDataOpen(const RunRecord& r)
{
    if (Config.DataPath.Len == 0) return nullptr;
    for (uint8_t i = 0; i < r.Seen.Count; ++i) {
        const Event& e = r.Seen.Events[i];
        if (e.Kind == EventKind::Open && e.Code != 0 && StartsWith(NameOf(r, e), Config.DataPath)) return &e;
    }
    return nullptr;
}

void PutAdviceLine(const char* label, const char* text)
{
    PutLabel(label);
    PutLine(text);
}

void PutRunConfig() { PutAdviceLine("To do", "Run Searchlight's CONFIG program on this node to write CONFIG.SL2 afresh."); }

void PutSetDataPath(const PString& path)
{
    PutLabel("To do");
    Put("Set the DataPath to ");
    PutQuoted(path);
    Put(" in Searchlight's CONFIG program");
}

// What a known mistake of the sysop's that explains how run `r` ended is,
// and what to change: keyed to the door's end and to the calls it made.
void PutAdvice(const RunRecord& r)
{
    const Calls& c = r.Seen;
    if (r.End != EndKind::Exit || c.Count == 0) return;
    const Event& last = c.Events[c.Count - 1];
    const PString& data = Config.DataPath;
    if (r.Code == 1) {  // the door's version mismatch
        PutLabel("Why");
        if (ConfigRead(r)) {
            Put("CONFIG.SL2 is of version ");
            PutNumber(Config.Version);
            Put("; the door reads version ");
            PutNumber(LowestConfigVersion);
            PutLine(" and later.");
        } else {
            const Event* found = ConfigFound(r);
            Put("CONFIG.SL2 holds ");
            PutNumber(found != nullptr ? found->Size : 0);
            Put(" bytes, not the ");
            PutNumber(ConfigRecordSize);
            PutLine(" of the version the door reads.");
        }
        PutRunConfig();
    } else if (last.Kind == EventKind::Lock && last.Code == 1) {
        PutAdviceLine("Why", "No file sharing answers the region lock that a node count above 1 takes.");
        PutAdviceLine("To do", "Load SHARE.EXE (SHARE /L:100 in AUTOEXEC.BAT), or on a BBS of one node set "
                               "the node count to 1 in Searchlight's CONFIG program.");
    } else if (last.Kind == EventKind::Read && last.Code == IoShortRead) {
        const char* name = NameOf(r, last);
        if (check::SameName(name, NodeFile.Name)) {
            PutLabel("Why");
            Put("Node ");
            PutNumber(Config.NodeNumber);
            Put("'s record lies past the end of NODES.SL2, which the door grows only to the node count, ");
            PutNumber(Config.NodeCount);
            PutLine(".");
            PutAdviceLine("To do", "Set this node's number, or the node count, right in Searchlight's CONFIG "
                                   "program.");
        } else if (check::SameName(name, UserFile.File.Name) && last.From == 0) {
            PutAdviceLine("Why", "USER.SL2 is shorter than its header: it is damaged.");
            PutAdviceLine("To do", "Restore USER.SL2 from a backup.");
        } else if (check::SameName(name, UserFile.File.Name)) {
            PutLabel("Why");
            Put("The caller's record, number ");
            PutNumber(Config.CurrentUserRecord);
            PutLine(", lies past the end of USER.SL2.");
            PutAdviceLine("To do", "Check that the DataPath names the data directory this BBS uses now, or "
                                   "restore USER.SL2 from a backup.");
        }
    } else if (r.Code == 0 && FailedDataOpen(r) != nullptr) {  // the door's "Could not open"
        const Event& open = *FailedDataOpen(r);
        uint8_t end = data.Chars[data.Len - 1];
        const Event* found = ConfigFound(r);
        PString dir;
        DirectoryOf(found != nullptr ? NameOf(r, *found) : "", dir);
        bool drive = data.Len >= 2 && data.Chars[1] == ':';
        PString want;
        if (end != '\\' && end != ':' && NameOf(r, open)[data.Len] != '\\') {
            // The file's name right after the DataPath, no backslash between.
            PutLabel("Why");
            Put("The DataPath ");
            PutQuoted(data);
            Put(" does not end in a backslash, so the door opened ");
            PutQuotedName(NameOf(r, open));
            PutLine(".");
            want = data;
            PStrAppendChar(want, '\\');
            PutSetDataPath(want);
            PutLine(".");
        } else if (!drive && dir.Len != 0) {
            // CONFIG.SL2 was found through ZARED, not in the current directory.
            PString current;
            CurrentDirectory(current);
            PutLabel("Why");
            Put("The DataPath ");
            PutQuoted(data);
            Put(" has no drive, so the door opened ");
            PutQuotedName(NameOf(r, open));
            Put(" from the current directory, ");
            PutStoredText(current);
            Put(", not from ZARED's ");
            PutStoredText(dir);
            PutLine(".");
            PStrClear(want);
            if (data.Chars[0] == '\\')
                PStrAppendBytes(want, dir.Chars, dir.Len >= 2 && dir.Chars[1] == ':' ? 2 : 0);
            else
                want = dir;
            PStrAppendP(want, data);
            PutSetDataPath(want);
            Put(", or change to ");
            PutStoredText(dir);
            PutLine(" before the door starts.");
        }
    }
}

// ---------------------------------------------------------------- verdict

void PutDoorLines(const RunRecord& r)
{
    for (uint8_t i = 0; i < r.LineCount; ++i) {
        Put("  ");
        PutStoredText(r.Lines[i]);
        PutLine();
    }
}

void PutVerdict(const Outcome& o)
{
    const RunRecord& r = o.Record;
    uint8_t code = CheckCode(r);
    if (r.End != EndKind::Returned) {
        PutLine("The door would stop and show:");
        PutDoorLines(r);
        Put("Exit code ");
        PutNumber(code);
        Put(" (the door's: ");
        PutNumber(r.Code);
        PutLine(").");
        PutAdvice(r);
        return;
    }
    if (r.LineCount != 0) {
        PutLine("The door would show, and then paint its screen over it:");
        PutDoorLines(r);
    }
    PutLine("The door would run.  Exit code 0.");
    if (Seconds(r.Micros) > 0) {
        PutLabel("Its screen after");
        PString s;
        PStrClear(s);
        AppendSeconds(s, r.Micros);
        PutText(s);
        PutLine();
    }
    PutLabel("Caller's account");
    if (o.AccountEmpty) {
        PutLine("empty: no record read");
    } else {
        PutQuoted(o.CallerName);
        PutLine();
    }
}

// One of the other node's two choices: its heading, whether this run met
// it or NGCHECK answered the lock itself, the door's calls from its first
// lock on, and how the start ends.
void PutCase(const char* heading, const Outcome& o, bool seen, const char* played)
{
    PutLine(heading);
    PutLine(seen ? "  Seen now." : played);
    PutSteps(o.Record, FirstLock(o.Record), o.Record.Seen.Count);
    PutVerdict(o);
}

void PutVersionLine()
{
    for (const char* c = VersionRecord + VersionTextAt; *c != '\r' && *c != 0; ++c) PutChar(uint8_t(*c));
    PutLine();
}

}  // namespace

// The check's run; the start-up code calls it (Start.S).
extern "C" void ProgramMain()
{
    TakeVectors();
    ReportStart();
    PutVersionLine();
    PutLine("Check of the BBS files the door opens from here; nothing is written.");
    PutLine();

    static Outcome first;
    static Outcome second;
    RunStart(check::LockMode::Dos, first);
    CheckSystem();
    PutLine();
    PutLine("The door's start");
    // Where another node held the lock, the calls from the lock on belong
    // to one of its two choices.
    bool held = LockRefusedAndRetried(first.Record);
    PutSteps(first.Record, 0, held ? FirstLock(first.Record) : first.Record.Seen.Count);
    if (ConfigRead(first.Record)) {
        PutLine();
        PutSettings();
    }
    PutLine();
    uint8_t code = CheckCode(first.Record);
    if (!held) {
        PutVerdict(first);
    } else {
        // The start once more for the other node's other choice.
        bool gaveUp = LockGivenUp(first.Record);
        RunStart(gaveUp ? check::LockMode::Granted : check::LockMode::Refused, second);
        const Outcome& kept = gaveUp ? first : second;
        const Outcome& freed = gaveUp ? second : first;
        PutCase("If the other node keeps the lock:", kept, gaveUp, "  Not seen now: NGCHECK refuses the lock itself.");
        PutLine();
        code = CheckCode(kept.Record);
        if (gaveUp && check::GrantedRegionStillLocked()) {
            // Under file sharing the other node's lock keeps the header
            // from being read at all: nothing of this case can be seen now.
            PutLine("Once the other node lets the lock go:");
            PutLine("  DOS refuses to read the locked bytes while the other node holds");
            PutLine("  them, so this case cannot be seen now: run NGCHECK again once the");
            PutLine("  lock is let go.");
        } else {
            PutCase("Once the other node lets the lock go:", freed, !gaveUp,
                    "  Not seen now: NGCHECK grants the lock itself.");
            if (code == 0) code = CheckCode(freed.Record);
        }
        PutLine();
        Put("Exit code ");
        PutNumber(code);
        PutLine(".");
    }
    Terminate(code);
}
