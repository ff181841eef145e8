// NGCHECK's files: DOS's own for every search, open, close, seek and read,
// each noted with what it met; writes held in memory by file name, so that
// a later read or size of the same file, through any handle, sees them as
// DOS would after the write; a created file held in memory alone, with no
// DOS handle; the region lock answered by DOS or, for the other node's two
// cases, by the check.
#include "platform/dos/Dos.h"
#include "platform/dos/check/CheckPlatform.h"

namespace {

using check::Event;
using check::EventKind;

using check::MaxNames;
using check::NameRoom;

const uint8_t MaxOpen = 8;
const uint8_t MaxHeld = 8;
const uint16_t PoolRoom = 1024;
const uint8_t NoName = 0xFF;
const uint16_t NoFreeHandle = 4;  // DOS error 4: too many open files
// The handles of the files created in memory, which DOS never sees.
const uint16_t MemoryHandles = 0xFF00;

check::Calls* Seen = nullptr;  // the calls of the run under way
check::LockMode Mode = check::LockMode::Dos;
bool RefusedTransfer = false;

// The region of the lock the check granted for the other node's other
// choice. DOS still holds the other node's lock there: a read of it that
// DOS refuses says that what the door would read cannot be seen now.
uint8_t GrantedName = 0xFF;
uint32_t GrantedFrom = 0;
uint32_t GrantedTo = 0;
bool GrantedRegionRefused = false;

// The door's open files: which record, its name, its position in bytes,
// whether it is a file created in memory, and its DOS handle, by which the
// run's end closes it: a record in the memory of a call that an end left
// (the catch-up copy's own) may hold anything by then.
struct OpenFile {
    FileRec* Rec;
    uint8_t Name;
    uint32_t Pos;
    bool InMemory;
    uint16_t Handle;
};
OpenFile Opens[MaxOpen];

// A held write: bytes From to To of a file, zeros or kept in Pool at At.
struct Held {
    uint8_t Name;
    bool Zero;
    uint32_t From;
    uint32_t To;
    uint16_t At;
};
Held Helds[MaxHeld];
uint8_t HeldCount = 0;
uint8_t Pool[PoolRoom];
uint16_t PoolUsed = 0;
uint8_t Created = 0;  // a bit a name: created in memory in this run

uint8_t NameIndex(const char* name)
{
    check::Calls& c = *Seen;
    for (uint8_t i = 0; i < c.NameCount; ++i)
        if (check::SameName(c.Names[i], name)) return i;
    if (c.NameCount == MaxNames) return MaxNames - 1;  // the last slot stands for any further file
    uint8_t i = 0;
    for (; i < NameRoom - 1 && name[i] != 0; ++i) c.Names[c.NameCount][i] = name[i];
    c.Names[c.NameCount][i] = 0;
    return c.NameCount++;
}

// A call noted; an equal call right after the last one counts as its next try.
void Note(EventKind kind, uint8_t name, uint16_t code, uint32_t from, uint32_t to, uint32_t size, bool held = false,
          bool again = false)
{
    check::Calls& c = *Seen;
    if (c.Count > 0) {
        Event& last = c.Events[c.Count - 1];
        if (last.Kind == kind && last.Name == name && last.Code == code && last.From == from && last.To == to &&
            last.Held == held) {
            ++last.Tries;
            return;
        }
        // Held writes one after another, as the node file's growth makes them, are one.
        if (kind == EventKind::Write && last.Kind == kind && last.Name == name && last.To == from &&
            last.Held == held) {
            last.To = to;
            return;
        }
    }
    if (c.Count == check::MaxEvents) {
        if (c.Dropped < 255) ++c.Dropped;
        return;
    }
    c.Events[c.Count++] = Event{kind, name, code, from, to, size, 1, held, again, check::Now()};
}

OpenFile* OpenOf(const FileRec& f)
{
    for (OpenFile& o : Opens)
        if (o.Rec == &f) return &o;
    return nullptr;
}

// True when `name` is open through a handle of the door's already.
bool IsOpen(uint8_t name)
{
    for (const OpenFile& o : Opens)
        if (o.Rec != nullptr && o.Name == name) return true;
    return false;
}

bool WasCreated(uint8_t name) { return name < 8 && (Created >> name & 1) != 0; }

// A slot for the open file `f`; false when every slot is taken, so that
// the file is then not watched.
bool Track(FileRec& f, uint8_t name, bool inMemory)
{
    for (uint8_t i = 0; i < MaxOpen; ++i) {
        if (Opens[i].Rec != nullptr) continue;
        Opens[i] = OpenFile{&f, name, 0, inMemory, f.Handle};
        if (inMemory) f.Handle = uint16_t(MemoryHandles + i);
        return true;
    }
    return false;
}

uint32_t Unit(const FileRec& f) { return f.RecSize != 0 ? f.RecSize : 1; }

// The size DOS gives, in bytes, whatever the record's transfer unit.
uint32_t DosBytes(FileRec& f)
{
    uint16_t unit = f.RecSize;
    f.RecSize = 1;
    uint32_t size = uint32_t(DosFileSize(f));
    (void)IoResult();
    f.RecSize = unit;
    return size;
}

// The end of the held writes of a file (0: none).
uint32_t HeldEnd(uint8_t name)
{
    uint32_t end = 0;
    for (uint8_t i = 0; i < HeldCount; ++i)
        if (Helds[i].Name == name && Helds[i].To > end) end = Helds[i].To;
    return end;
}

bool AllZero(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

void Hold(uint8_t name, uint32_t from, const uint8_t* bytes, uint32_t count)
{
    bool zero = AllZero(bytes, count);
    if (zero && HeldCount > 0) {
        Held& last = Helds[HeldCount - 1];
        if (last.Name == name && last.Zero && last.From <= from && from <= last.To) {
            if (from + count > last.To) last.To = from + count;
            return;
        }
    }
    // More than the check can hold is dropped: a later read sees the file.
    if (HeldCount == MaxHeld || (!zero && PoolUsed + count > PoolRoom)) return;
    Helds[HeldCount++] = Held{name, zero, from, from + count, PoolUsed};
    if (!zero) {
        MemCopy(Pool + PoolUsed, bytes, count);
        PoolUsed = uint16_t(PoolUsed + count);
    }
}

// The held writes laid over `count` bytes read at `pos`, of which DOS gave
// `got`. Returns how many bytes from the start are there now.
uint32_t Overlay(uint8_t name, uint32_t pos, uint8_t* buffer, uint32_t count, uint32_t got, bool& used)
{
    bool moved = true;
    while (moved) {
        moved = false;
        for (uint8_t i = 0; i < HeldCount; ++i) {
            const Held& h = Helds[i];
            if (h.Name != name || h.To <= pos || h.From >= pos + count) continue;
            uint32_t from = h.From > pos ? h.From : pos;
            uint32_t to = h.To < pos + count ? h.To : pos + count;
            if (h.Zero)
                MemFill(buffer + (from - pos), 0, to - from);
            else
                MemCopy(buffer + (from - pos), Pool + h.At + (from - h.From), to - from);
            used = true;
            if (from <= pos + got && to > pos + got) {
                got = to - pos;
                moved = true;
            }
        }
    }
    return got;
}

}  // namespace

void check::StartFiles(LockMode mode, Calls& seen)
{
    Mode = mode;
    Seen = &seen;
    seen.Count = 0;
    seen.Dropped = 0;
    seen.NameCount = 0;
    HeldCount = 0;
    PoolUsed = 0;
    Created = 0;
    RefusedTransfer = false;
    GrantedName = NoName;
    GrantedRegionRefused = false;
    MemFill(Opens, 0, sizeof Opens);
}

void check::CloseLeftFiles()
{
    for (OpenFile& o : Opens) {
        if (o.Rec != nullptr && !o.InMemory) Call(0x21, 0x3E00, o.Handle);
        o.Rec = nullptr;
    }
    (void)IoResult();
}

bool check::LastRefusalWasTransfer() { return RefusedTransfer; }
bool check::GrantedRegionStillLocked() { return GrantedRegionRefused; }

bool check::SameName(const char* a, const char* b)
{
    for (; *a != 0 || *b != 0; ++a, ++b)
        if (*a != *b) return false;
    return true;
}

uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found)
{
    uint16_t code = DosFindFirst(path, attr, found);
    char name[256];
    PStrToName(path, name);
    Note(EventKind::Search, NameIndex(name), code, 0, 0, code == 0 ? uint32_t(found.Size) : 0);
    return code;
}

void FileReset(FileRec& f, uint16_t recSize)
{
    if (f.State == FileIsOpen) FileClose(f);  // as DOS's open does
    uint8_t name = NameIndex(f.Name);
    bool again = IsOpen(name);
    uint16_t code = 0;
    uint32_t size = HeldEnd(name);
    if (WasCreated(name)) {
        f.State = FileIsOpen;
        f.RecSize = recSize;
        if (!Track(f, name, true)) code = NoFreeHandle;
    } else {
        DosFileReset(f, recSize);
        code = IoResult();
        if (code == 0) {
            size = DosBytes(f);
            Track(f, name, false);
        }
    }
    Note(EventKind::Open, name, code, 0, 0, size, false, again);
    SetIoResult(code);
}

// A create is held in memory: the file starts empty there, and DOS is not
// asked at all.
void FileRewrite(FileRec& f, uint16_t recSize)
{
    if (f.State == FileIsOpen) FileClose(f);
    uint8_t name = NameIndex(f.Name);
    for (uint8_t i = 0; i < HeldCount; ++i)
        if (Helds[i].Name == name) Helds[i].Name = NoName;
    if (name < 8) Created = uint8_t(Created | 1 << name);
    f.State = FileIsOpen;
    f.RecSize = recSize;
    uint16_t code = Track(f, name, true) ? uint16_t(IoOk) : uint16_t(NoFreeHandle);
    if (code != 0) f.State = FileClosed;
    Note(EventKind::Create, name, code, 0, 0, 0);
    SetIoResult(code);
}

void FileClose(FileRec& f)
{
    OpenFile* o = OpenOf(f);
    bool inMemory = o != nullptr && o->InMemory;
    if (o != nullptr) o->Rec = nullptr;
    if (!inMemory) {
        DosFileClose(f);
        return;
    }
    f.State = FileClosed;
    SetIoResult(IoOk);
}

void FileSeek(FileRec& f, int32_t record)
{
    OpenFile* m = OpenOf(f);
    if (m != nullptr && m->InMemory) {
        m->Pos = uint32_t(record) * Unit(f);
        SetIoResult(IoOk);
        return;
    }
    DosFileSeek(f, record);
    uint16_t code = IoResult();
    OpenFile* o = OpenOf(f);
    if (code == 0 && o != nullptr) o->Pos = uint32_t(record) * Unit(f);
    SetIoResult(code);
}

int32_t FileSize(FileRec& f)
{
    OpenFile* o = OpenOf(f);
    int32_t records = 0;
    uint16_t code = IoOk;
    if (o == nullptr || !o->InMemory) {
        records = DosFileSize(f);
        code = IoResult();
    }
    if (code == 0 && o != nullptr) {
        int32_t held = int32_t(HeldEnd(o->Name) / Unit(f));
        if (held > records) records = held;
    }
    SetIoResult(code);
    return records;
}

void FileBlockRead(FileRec& f, void* buffer, uint16_t count)
{
    OpenFile* o = OpenOf(f);
    uint16_t code = IoShortRead;  // a file in memory has nothing but its held writes
    if (o == nullptr || !o->InMemory) {
        DosBlockRead(f, buffer, count);
        code = IoResult();
    }
    if (o == nullptr) {
        SetIoResult(code);
        return;
    }
    uint32_t bytes = uint32_t(count) * Unit(f);
    bool held = false;
    if (code == 0 || code == IoShortRead) {
        uint32_t size = o->InMemory ? 0 : DosBytes(f);
        uint32_t got = code == 0 ? bytes : size > o->Pos ? size - o->Pos : 0;
        got = Overlay(o->Name, o->Pos, static_cast<uint8_t*>(buffer), bytes, got, held);
        code = got >= bytes ? uint16_t(IoOk) : uint16_t(IoShortRead);
    }
    Note(EventKind::Read, o->Name, code, o->Pos, o->Pos + bytes, 0, held);
    if (code != 0) RefusedTransfer = true;
    if (code == DosLockViolation && o->Name == GrantedName && o->Pos < GrantedTo && o->Pos + bytes > GrantedFrom)
        GrantedRegionRefused = true;
    o->Pos += bytes;
    SetIoResult(code);
}

void FileBlockWrite(FileRec& f, const void* buffer, uint16_t count)
{
    OpenFile* o = OpenOf(f);
    if (f.State != FileIsOpen || o == nullptr) {
        SetIoResult(IoFileNotOpen);
        return;
    }
    uint32_t bytes = uint32_t(count) * Unit(f);
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    Hold(o->Name, o->Pos, data, bytes);
    Note(EventKind::Write, o->Name, 0, o->Pos, o->Pos + bytes, 0, AllZero(data, bytes));
    o->Pos += bytes;
    SetIoResult(IoOk);
}

uint16_t DosLockRegion(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length)
{
    const OpenFile* locked = nullptr;
    for (const OpenFile& o : Opens)
        if (o.Rec != nullptr && o.Rec->Handle == handle) locked = &o;
    uint16_t code = 0;
    if (Mode == check::LockMode::Refused && action == 0)
        code = DosLockViolation;
    else if (Mode == check::LockMode::Dos && (locked == nullptr || !locked->InMemory))
        code = DosRegionLock(action, handle, offset, length);  // a file in memory: no other node has it
    uint8_t name = locked != nullptr ? locked->Name : NameIndex("");  // a handle not opened here: no name
    if (Mode == check::LockMode::Granted && action == 0) {
        GrantedName = name;
        GrantedFrom = offset;
        GrantedTo = offset + length;
    }
    Note(action == 0 ? EventKind::Lock : EventKind::Unlock, name, code, offset, offset + length, 0);
    if (code != 0) RefusedTransfer = false;
    return code;
}
