// NGCHECK: runs the door's own start on this node (door/Program.cpp,
// DoorStart) on a platform of its own that paints nothing, waits for
// nothing and writes nothing (CheckPlatform.h), and reports what the start
// met: the machine, every search, open, read, held write and lock with its
// DOS path and outcome, the settings it took from CONFIG.SL2, and how the
// start ended. Where another node held a lock the door takes, the start is
// run for both of that node's choices: the lock kept, and the lock let go.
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
#include "bbsdata/Records.h"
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

// ------------------------------------------------------------------ system

void CurrentDirectory()
{
    Registers drive = Call(0x21, 0x1900);
    char dir[64];
    Registers r = {};
    r.AX = 0x4700;  // DL = 0: the current drive
    r.SI = uint16_t(reinterpret_cast<uintptr_t>(dir));
    CallRegs(0x21, r);
    if (Carry(r)) dir[0] = 0;
    dir[sizeof dir - 1] = 0;
    PutChar(uint8_t('A' + RegLo(drive.AX)));
    Put(":\\");
    Put(dir);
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
    CurrentDirectory();
    PutLine();
    PString zared;
    GetEnv("ZARED", zared);
    PutLabel("ZARED");
    if (zared.Len == 0)
        Put("not set");
    else
        PutQuoted(zared);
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

void AppendOutcome(PString& out, const Event& e)
{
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
        PStrAppend(out, "opened, ");
        AppendSize(out, e.Size);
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

// The events of the last run from `first` on, one line each; a run of
// equal tries with their count and, from a second on, their time.
void PutSteps(uint8_t first, const RunRecord& r)
{
    static const char* const Labels[] = {"Search", "Open", "Read", "Write", "Lock", "Unlock", "Create"};
    uint8_t count = check::EventCount();
    for (uint8_t i = first; i < count; ++i) {
        const Event& e = check::EventAt(i);
        PutLabel(Labels[uint8_t(e.Kind)]);
        PutQuotedName(check::NameOf(e.Name));
        if (e.Kind >= EventKind::Read && e.Kind <= EventKind::Unlock) {
            Put(", bytes ");
            PutNumber(e.From);
            Put(" to ");
            PutNumber(int64_t(e.To) - 1);
        }
        PString out;
        PStrClear(out);
        AppendOutcome(out, e);
        if (e.Tries > 1) {
            PStrAppend(out, ", ");
            PStrAppendInt(out, e.Tries);
            PStrAppend(out, " tries");
            uint32_t end = i + 1 < count ? check::EventAt(uint8_t(i + 1)).At : r.Micros;
            if (Seconds(end - e.At) > 0) {
                PStrAppend(out, ", ");
                AppendSeconds(out, end - e.At);
            }
        }
        PutOutcomeLine(out);
    }
    if (check::DroppedEvents() != 0) {
        Put("  (");
        PutNumber(check::DroppedEvents());
        PutLine(" more calls, not shown)");
    }
}

// The first lock event of the last run (its count when none).
uint8_t FirstLock()
{
    uint8_t i = 0;
    while (i < check::EventCount() && check::EventAt(i).Kind != EventKind::Lock) ++i;
    return i;
}

// True when the last run met a refused lock and went on past it: the
// outcome then depends on how long the other node holds it.
bool LockRefusedAndRetried(const RunRecord& r)
{
    uint8_t count = check::EventCount();
    for (uint8_t i = 0; i < count; ++i) {
        const Event& e = check::EventAt(i);
        bool last = i + 1 == count && r.End != EndKind::Returned;
        if (e.Kind == EventKind::Lock && e.Code != 0 && !last) return true;
    }
    return false;
}

// True when the last lock try of the last run was refused.
bool LockGivenUp()
{
    bool refused = false;
    for (uint8_t i = 0; i < check::EventCount(); ++i)
        if (check::EventAt(i).Kind == EventKind::Lock) refused = check::EventAt(i).Code != 0;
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

// True when the last run read CONFIG.SL2's record: the settings are the door's.
bool ConfigRead()
{
    for (uint8_t i = 0; i < check::EventCount(); ++i) {
        const Event& e = check::EventAt(i);
        if (e.Kind == EventKind::Read && e.Code == 0 && check::NameIs(e.Name, ConfigFile.Name)) return true;
    }
    return false;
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
    PutSteps(0, first.Record);
    if (ConfigRead()) {
        PutLine();
        PutSettings();
    }
    PutLine();
    uint8_t code = CheckCode(first.Record);
    if (!LockRefusedAndRetried(first.Record)) {
        PutVerdict(first);
    } else {
        // Another node held a lock: the start once more for its other choice.
        bool gaveUp = LockGivenUp();
        RunStart(gaveUp ? check::LockMode::Granted : check::LockMode::Refused, second);
        const Outcome& kept = gaveUp ? first : second;
        const Outcome& freed = gaveUp ? second : first;
        PutLine("If the other node keeps the lock:");
        if (!gaveUp) PutSteps(FirstLock(), second.Record);
        PutVerdict(kept);
        PutLine();
        PutLine("Once the other node lets the lock go:");
        code = CheckCode(kept.Record);
        if (gaveUp && check::GrantedRegionStillLocked()) {
            // Under file sharing the other node's lock keeps the header
            // from being read at all: nothing of this case can be seen now.
            PutLine("  DOS refuses to read the locked bytes while the other node holds");
            PutLine("  them, so this case cannot be seen now: run NGCHECK again once the");
            PutLine("  lock is let go.");
        } else {
            if (gaveUp) PutSteps(FirstLock(), second.Record);
            PutVerdict(freed);
            if (code == 0) code = CheckCode(freed.Record);
        }
        PutLine();
        Put("Exit code ");
        PutNumber(code);
        PutLine(".");
    }
    Terminate(code);
}
