// NGCHECK: goes through the door's start on this node without painting,
// waiting or writing anything, and reports what it finds: every file the
// door opens and how its open went, the configuration checks, the settings
// the door takes from CONFIG.SL2, the records it reads, and the machine (DOS,
// processor, multitasker, file sharing). The exit code says whether the door
// would run:
//   0  the door would run;
//   1  a BBS file cannot be found or opened (the door: "Could not open CONFIG.SL2");
//   2  CONFIG.SL2 of the wrong size or version (the door: "Version mismatch");
//   4  multinode without DOS 3.30 or without file sharing (the door's sharing lines);
//   5  a record the door reads is missing (the door: "READ Error ...").
// Code 3 is the start-up's own: a processor older than a 386. The code is
// that of the first failure in the order the door meets them; the checks go
// on past a failure wherever there is something left to look at.
#include "bbsdata/Config.h"
#include "bbsdata/Records.h"
#include "multitask/Multitasker.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Version.h"
#include "platform/dos/check/Processor.h"
#include "platform/dos/check/Report.h"
#include "sharefile/RetriedIo.h"
#include "sharefile/SharedFile.h"

namespace {

enum : uint8_t { DoorRuns = 0, CannotOpen = 1, VersionMismatch = 2, SharingNeeded = 4, RecordMissing = 5 };

const uint16_t NoFileSharing = 1;

uint8_t Verdict = DoorRuns;
PString DoorSays;  // the door's line for the first failure

void Fail(uint8_t code, const char* line)
{
    if (Verdict != DoorRuns) return;
    Verdict = code;
    PStrAssign(DoorSays, line);
}

// The door's report of a read that failed, and its end.
void FailRead(uint16_t code, const char* file)
{
    if (Verdict != DoorRuns) return;
    Verdict = RecordMissing;
    PStrAssign(DoorSays, "READ Error ");
    PStrAppendInt(DoorSays, code);
    PStrAppend(DoorSays, " on file ");
    PStrAppend(DoorSays, file);
}

// The door's error exit for a failed read of CONFIG.SL2's record.
void FailConfigRead(uint16_t code)
{
    if (Verdict != DoorRuns) return;
    Verdict = RecordMissing;
    PStrAssign(DoorSays, "Runtime error ");
    PStrAppendChar(DoorSays, uint8_t('0' + code / 100 % 10));
    PStrAppendChar(DoorSays, uint8_t('0' + code / 10 % 10));
    PStrAppendChar(DoorSays, uint8_t('0' + code % 10));
    PStrAppend(DoorSays, " at ReadConfig.");
}

void Hint(const char* text)
{
    Put("  ! ");
    PutLine(text);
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

// -------------------------------------------------------------- CONFIG.SL2

// One search for CONFIG.SL2 in BbsDir, as the door makes it.
bool SearchConfig(SearchRec& found)
{
    FileRec name;
    PutLabel("Search");
    if (!NameBbsFile(name, BbsDir, "CONFIG.SL2")) {
        PutLine("the directory holds a zero byte: no file");
        return false;
    }
    PutQuotedName(name.Name);
    PString path;
    PStrAssign(path, name.Name);
    uint16_t code = FindFirst(path, ConfigSearchAttr, found);
    PString outcome;
    PStrClear(outcome);
    if (code != 0) {
        AppendDosError(outcome, code);
    } else {
        PStrAppend(outcome, "found, ");
        AppendSize(outcome, uint32_t(found.Size));
    }
    PutOutcomeLine(outcome);
    return code == 0;
}

// The door's first step: CONFIG.SL2 here or in ZARED, its size, its open,
// its record and its version. True when the record was read.
bool CheckConfig()
{
    PutLine("CONFIG.SL2");
    SearchRec found;
    bool present = SearchConfig(found);
    if (!present && BbsDir.Len == 0) {
        GetEnv("ZARED", BbsDir);
        if (BbsDir.Len > ZaredLimit) BbsDir.Len = ZaredLimit;
        AddBackslash(BbsDir);
        present = SearchConfig(found);
    }
    if (!present) {
        Hint("CONFIG.SL2 is looked for here, then in the directory ZARED names.");
        Fail(CannotOpen, "Could not open CONFIG.SL2");
        return false;
    }

    PutLabel("Size");
    PutSize(uint32_t(found.Size));
    Put(", wanted ");
    PutNumber(ConfigRecordSize);
    if (found.Size != ConfigRecordSize) {
        PutLine(": WRONG");
        Hint("The BBS's CONFIG program writes CONFIG.SL2 in its own size.");
        Fail(VersionMismatch, "Version mismatch -- Please run CONFIG program");
        return false;
    }
    PutLine(": right");

    NameBbsFile(ConfigFile, BbsDir, "CONFIG.SL2");  // passed the search: no zero byte
    FileReset(ConfigFile, ConfigRecordSize);
    uint16_t code = IoResult();
    PutLabel("Open");
    PutQuotedName(ConfigFile.Name);
    PString outcome;
    PStrAssign(outcome, "opened");
    if (code != 0) {
        PStrClear(outcome);
        AppendDosError(outcome, code);
    }
    PutOutcomeLine(outcome);
    if (code != 0) {
        Hint("The door opens every BBS file for reading and writing, shared.");
        Fail(CannotOpen, "Could not open CONFIG.SL2");
        return false;
    }

    MemFill(&Config, 0, sizeof Config);
    FileSeek(ConfigFile, 0);
    code = IoResult();
    if (code == 0) {
        FileBlockRead(ConfigFile, Config.Raw, 1);
        code = IoResult();
    }
    FileClose(ConfigFile);
    (void)IoResult();
    if (code != 0) {
        PutLabel("Read");
        PutDosError(code);
        PutLine();
        FailConfigRead(code);
        return false;
    }
    UnpackConfig(Config);

    PutLabel("Version");
    PutNumber(Config.Version);
    Put(", wanted ");
    PutNumber(LowestConfigVersion);
    Put(" or more");
    if (Config.Version < LowestConfigVersion) {
        PutLine(": WRONG");
        Fail(VersionMismatch, "Version mismatch -- Please run CONFIG program");
    } else {
        PutLine(": right");
    }
    PutLabel("System name");
    PutQuoted(Config.SystemName);
    PutLine();
    PutLabel("Node number");
    PutNumber(Config.NodeNumber);
    PutLine();
    PutLabel("Node count");
    PutNumber(Config.NodeCount);
    PutLine(Config.NodeCount > 1 ? ": multinode, region locks in use" : ": single node, no region locks");
    PutLabel("DataPath");
    PutQuoted(Config.DataPath);
    PutLine();
    if (Config.DataPath.Len != 0) {
        uint8_t last = Config.DataPath.Chars[Config.DataPath.Len - 1];
        if (last != '\\' && last != ':')
            Hint("DataPath does not end in \"\\\": file names are appended to it as it is.");
    }
    return true;
}

// --------------------------------------------------------------- NODES.SL2

// Opens `file` in `dir` as the door does and reports it; the size in `size`.
bool OpenReported(FileRec& f, const PString& dir, const char* file, int32_t& size)
{
    PutLabel("Open");
    if (!NameBbsFile(f, dir, file)) {
        PutLine("DataPath holds a zero byte: no file");
        return false;
    }
    PutQuotedName(f.Name);
    FileReset(f, 1);
    uint16_t code = IoResult();
    PString outcome;
    PStrClear(outcome);
    if (code == 0) {
        size = FileSize(f);
        code = IoResult();
        PStrAppend(outcome, "opened, ");
        if (code != 0)
            AppendDosError(outcome, code);  // the door would take its error exit here
        else
            AppendSize(outcome, uint32_t(size));
    } else {
        AppendDosError(outcome, code);
    }
    PutOutcomeLine(outcome);
    return code == 0;
}

FileRec Nodes;
bool NodesOpened = false;
uint32_t NodesSizeAfterGrowth = 0;

// True when record n of NODES.SL2 is there once the door has grown the file.
bool NodeRecordPresent(int32_t n)
{
    return n >= 0 && uint32_t(n + 1) * NodeRecordSize <= NodesSizeAfterGrowth;
}

bool SystemRecordMissing = false;

bool CheckNodeRecord(const char* label, int32_t n)
{
    PutLabel(label);
    PutNumber(n);
    bool present = NodeRecordPresent(n);
    PutLine(present ? ": present" : ": past the end of the file");
    return present;
}

void CheckNodes()
{
    PutLine("NODES.SL2");
    int32_t size = 0;
    NodesOpened = OpenReported(Nodes, Config.DataPath, "NODES.SL2", size) ||
                  OpenReported(Nodes, BbsDir, "NODES.SL2", size);
    if (!NodesOpened) {
        Hint("NODES.SL2 is looked for in DataPath, then beside CONFIG.SL2.");
        Fail(CannotOpen, "Could not open CONFIG.SL2");
        return;
    }
    int32_t records = size / NodeRecordSize;
    PutLabel("Records");
    PutNumber(records);
    if (records > 0) {
        Put(" (0 to ");
        PutNumber(records - 1);
        Put(")");
    }
    Put(", wanted 0 to ");
    PutNumber(Config.NodeCount);
    if (records <= Config.NodeCount) {
        // The door writes empty records up to the node count, over a
        // trailing part of a record; this check writes nothing.
        int32_t added = Config.NodeCount + 1 - records;
        Put(": the door adds ");
        PutNumber(added);
        PutLine(added == 1 ? " empty record" : " empty records");
        NodesSizeAfterGrowth = uint32_t(Config.NodeCount + 1) * NodeRecordSize;
    } else {
        PutLine(": enough");
        NodesSizeAfterGrowth = uint32_t(size);
    }
    if (!CheckNodeRecord("This node's record", Config.NodeNumber)) FailRead(IoShortRead, Nodes.Name);
    // The door reads record 0 last, after the caller's record.
    SystemRecordMissing = !CheckNodeRecord("System record", 0);
}

// ---------------------------------------------------------------- USER.SL2

bool DosFitsMultinode() { return DosVersion.Major > 3 || (DosVersion.Major == 3 && DosVersion.Minor >= 30); }

// The door's only lock, tried once on the header and released at once.
void TestHeaderLock(const FileRec& user)
{
    bool multinode = MultinodeActive;
    if (multinode && !DosFitsMultinode()) {
        Hint("Multinode needs DOS 3.30 or later.");
        Fail(SharingNeeded, "DOS 3.3 or higher is required for running multinode systems.");
    }
    PutLabel("Header lock");
    uint16_t code = DosLockRegion(uint8_t(LockAction::Lock), user.Handle, 0, SharedHeaderSize);
    if (code == 0) {
        uint16_t unlock = DosLockRegion(uint8_t(LockAction::Unlock), user.Handle, 0, SharedHeaderSize);
        Put("taken and released: file sharing answers");
        if (unlock != 0) {
            Put("; the release: ");
            PutDosError(unlock);
        }
        PutLine();
        return;
    }
    PutDosError(code);
    PutLine();
    if (code == DosLockViolation) {
        Hint("Another node holds the header now; the door waits for it.");
        return;
    }
    if (!multinode) {
        Hint("A single node takes no lock: the door does not need file sharing.");
        return;
    }
    if (code == NoFileSharing) {
        Hint("Multinode needs file sharing: load SHARE.EXE (DOS 3.30 or later).");
        Fail(SharingNeeded, "Share not detected.  Load SHARE.EXE or equivalent.");
    } else if (code == DosInvalidHandle) {
        Fail(SharingNeeded, "Invalid file handle");
    } else if (code == DosSharingBufferOverflow) {
        Hint("SHARE needs more room for locks (its /L: setting).");
        Fail(SharingNeeded, "SHARE buffer overflow");
    }
}

void CheckUser()
{
    PutLine("USER.SL2");
    FileRec user = {};
    int32_t size = 0;
    if (!OpenReported(user, Config.DataPath, "USER.SL2", size)) {
        if (user.State == FileIsOpen) FileClose(user);
        (void)IoResult();
        Hint("USER.SL2 is looked for in DataPath only.");
        Fail(CannotOpen, "Could not open CONFIG.SL2");
        return;
    }
    TestHeaderLock(user);

    SharedFile shared;
    MemFill(&shared, 0, sizeof shared);
    FileSeek(user, 0);
    uint16_t code = IoResult();
    if (code == 0) {
        FileBlockRead(user, shared.Header, SharedHeaderSize);
        code = IoResult();
    }
    FileClose(user);
    (void)IoResult();
    PutLabel("Header");
    if (code != 0) {
        if (code == IoShortRead)
            Put("the file is shorter than its 12 bytes");
        else
            PutDosError(code);
        PutLine();
        if (code == DosAccessDenied || code == DosLockViolation)
            Hint("Another node holds the header now; the door waits for it.");
        else
            FailRead(code, user.Name);
        return;
    }
    shared.RecordSize = GetU16(shared.Header, 2);
    shared.DataOffset = GetI32(shared.Header, 4);
    Put("record size ");
    PutNumber(shared.RecordSize);
    Put(", record 1 at byte ");
    PutNumber(shared.DataOffset);
    PutLine();

    // The door reads the first 256 bytes of the caller's record.
    int32_t n = Config.CurrentUserRecord;
    uint16_t count = shared.RecordSize < UserBufferSize ? shared.RecordSize : UserBufferSize;
    uint32_t at = uint32_t(SharedRecordAddress(shared, n));
    PutLabel("Caller's record");
    PutNumber(n);
    if (count == 0) {
        PutLine(": record size 0, nothing to read");
        return;
    }
    Put(", bytes ");
    PutNumber(at);
    Put(" to ");
    PutNumber(at + count - 1);
    if (at <= uint32_t(size) && uint32_t(size) - at >= count) {
        PutLine(": present");
        return;
    }
    PutLine(": past the end of the file");
    FailRead(IoShortRead, user.Name);
}

void CloseNodes()
{
    if (!NodesOpened) return;
    FileClose(Nodes);
    (void)IoResult();
}

void PutVerdict()
{
    PutLine();
    if (Verdict == DoorRuns) {
        PutLine("The door would run.  Exit code 0.");
        return;
    }
    PutLine("The door would stop and show:");
    Put("  ");
    PutStoredText(DoorSays);
    PutLine();
    Put("Exit code ");
    PutNumber(Verdict);
    PutLine(".");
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
    ConsoleStart();
    ReportStart();
    PutVersionLine();
    PutLine("Check of the BBS files the door opens from here; nothing is written.");
    PutLine();

    DetectMultitasker();
    InitSharedFiles();
    InitBbsFiles();
    CheckSystem();
    PutLine();
    if (CheckConfig()) {
        MultinodeActive = Config.NodeCount > 1;
        PutLine();
        CheckNodes();
        PutLine();
        CheckUser();
        if (NodesOpened && SystemRecordMissing) FailRead(IoShortRead, Nodes.Name);
        CloseNodes();
    }
    PutVerdict();
    DosExit(Verdict);
}
