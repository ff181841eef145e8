// The fake's files: held in memory by name, opened through numbered handles
// that each keep a position and the file size they know, with mandatory
// region locks and scripted failures.
//
// Rules the fake keeps (as SHARE keeps them):
// - A lock that overlaps a region held by another handle on the same file,
//   or by another node, gives 33. Locks by the same handle may overlap.
// - An unlock must name exactly a region (offset and length) that this handle
//   holds, else 33. Closing a handle drops its locks.
// - More than MaxLocks regions held at once gives 36.
// - Locks are mandatory: a read or write over bytes that another handle or
//   another node has locked gives 33 and transfers nothing.
// - A handle knows the size the file had when it was opened, grown only by
//   its own writes: bytes another handle or node appends stay out of its
//   reach (its reads come back short there) until it writes past them.
#include <cctype>
#include <map>
#include "platform/fake/FakePlatform.h"

namespace fake {
void LogCall(const std::string& line);
void ResetFiles();
}

namespace {
const uint16_t FirstHandle = 5;
const int MaxHandles = 15;  // handles 5 to 19, as the default DOS handle table allows
const size_t MaxLocks = 64;
const uint64_t MaxFileBytes = 64u << 20;  // a write past this reads as a full disk
const uint16_t DosTooManyOpenFiles = 4;
const uint16_t DosInvalidAccess = 12;
const uint16_t DosNoMoreFiles = 18;

struct Entry {
    std::vector<uint8_t> Bytes;
    uint8_t Attr;
};

struct Region {
    std::string Key;    // the file
    uint16_t Handle;    // 0: another node
    uint64_t Offset;
    uint64_t Length;
};

struct Slot {
    bool Open = false;
    std::string Key;
    std::string Name;  // as the door gave it
    uint8_t Access = 2;  // open mode bits 0-1: 0 read, 1 write, 2 both
    uint64_t Position = 0;
    uint64_t KnownSize = 0;
};

struct Failure {
    fake::Op Kind;
    uint16_t Code;
    int Times;  // < 0: for good
    std::string Key;  // empty: any file
    int Passes = 0;   // matching operations let through before the first failure
};

std::map<std::string, Entry> Files;
std::vector<Slot> Slots;
std::vector<Region> Locks;
std::vector<Failure> Failures;
uint8_t OpenMode = 2;
uint16_t LastResult = 0;

std::string KeyOf(const std::string& name)
{
    std::string key = name;
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::string NameOf(const FileRec& f) { return std::string(f.Name); }

Entry* Find(const std::string& key)
{
    auto it = Files.find(key);
    return it == Files.end() ? nullptr : &it->second;
}

// The code of the first script that takes this operation, or 0. Scripts are
// used in the order they were given.
uint16_t Scripted(fake::Op kind, const std::string& name)
{
    std::string key = KeyOf(name);
    for (size_t i = 0; i < Failures.size(); ++i) {
        Failure& f = Failures[i];
        if (f.Kind != kind || (!f.Key.empty() && f.Key != key)) continue;
        if (f.Passes > 0) {
            --f.Passes;
            continue;
        }
        uint16_t code = f.Code;
        if (f.Times > 0 && --f.Times == 0) Failures.erase(Failures.begin() + long(i));
        return code;
    }
    return 0;
}

bool Overlaps(uint64_t aOff, uint64_t aLen, uint64_t bOff, uint64_t bLen)
{
    return aLen > 0 && bLen > 0 && aOff < bOff + bLen && bOff < aOff + aLen;
}

// True when a region of the file is held by anyone but `handle`.
bool LockedByOthers(const std::string& key, uint16_t handle, uint64_t offset, uint64_t length)
{
    for (const Region& r : Locks)
        if (r.Key == key && r.Handle != handle && Overlaps(offset, length, r.Offset, r.Length)) return true;
    return false;
}

Slot* SlotOf(uint16_t handle)
{
    if (handle < FirstHandle || handle >= FirstHandle + Slots.size()) return nullptr;
    Slot& s = Slots[handle - FirstHandle];
    return s.Open ? &s : nullptr;
}

// The open slot of an open-file record; sets the result to 103 (not open) or
// 6 (a handle that DOS does not know) when there is none.
Slot* OpenSlot(const FileRec& f)
{
    if (f.State != FileIsOpen) {
        LastResult = IoFileNotOpen;
        return nullptr;
    }
    Slot* s = SlotOf(f.Handle);
    if (s == nullptr) LastResult = DosInvalidHandle;
    return s;
}

void Release(uint16_t handle)
{
    Slot& s = Slots[handle - FirstHandle];
    s.Open = false;
    for (size_t i = Locks.size(); i-- > 0;)
        if (Locks[i].Handle == handle) Locks.erase(Locks.begin() + long(i));
}

// The lowest free handle, or 0 when the table is full.
uint16_t NewHandle()
{
    for (size_t i = 0; i < Slots.size(); ++i)
        if (!Slots[i].Open) return uint16_t(FirstHandle + i);
    if (Slots.size() >= size_t(MaxHandles)) return 0;
    Slots.emplace_back();
    return uint16_t(FirstHandle + Slots.size() - 1);
}

void OpenOn(FileRec& f, uint16_t handle, const std::string& key, uint8_t access, uint16_t recSize)
{
    Slot& s = Slots[handle - FirstHandle];
    s.Open = true;
    s.Key = key;
    s.Name = NameOf(f);
    s.Access = access;
    s.Position = 0;
    s.KnownSize = Files[key].Bytes.size();
    f.Handle = handle;
    f.State = FileIsOpen;
    f.RecSize = recSize;
    LastResult = IoOk;
}

// Reset and Rewrite of a record that is still open close it first.
void CloseIfOpen(FileRec& f)
{
    if (f.State == FileIsOpen && SlotOf(f.Handle) != nullptr) Release(f.Handle);
    f.State = FileClosed;
}

uint64_t Unit(const FileRec& f) { return f.RecSize == 0 ? 1 : f.RecSize; }

// What the handle can see of the file: the size it knows, and never more
// than the file holds (another handle may have emptied it).
uint64_t VisibleSize(const Slot& s)
{
    const Entry* e = Find(s.Key);
    uint64_t actual = e == nullptr ? 0 : e->Bytes.size();
    return s.KnownSize < actual ? s.KnownSize : actual;
}

void LogTransfer(const char* what, const FileRec& f, uint64_t pos, uint64_t bytes)
{
    fake::LogCall(std::string(what) + " " + NameOf(f) + " " + std::to_string(pos) + " " +
                  std::to_string(bytes));
}

// The position logged for a transfer: the handle's, or 0 when there is none.
uint64_t PositionOf(const FileRec& f)
{
    if (f.State != FileIsOpen) return 0;
    Slot* s = SlotOf(f.Handle);
    return s == nullptr ? 0 : s->Position;
}
}  // namespace

namespace fake {

void ResetFiles()
{
    Files.clear();
    Slots.clear();
    Locks.clear();
    Failures.clear();
    OpenMode = 2;
    LastResult = 0;
}

void AddFile(const std::string& name, const std::vector<uint8_t>& bytes, uint8_t attr)
{
    Entry& e = Files[KeyOf(name)];
    e.Bytes = bytes;
    e.Attr = uint8_t(attr & ~AttrDirectory);
}

void AddDirectory(const std::string& name)
{
    Entry& e = Files[KeyOf(name)];
    e.Bytes.clear();
    e.Attr = AttrDirectory;
}

// True for a file; a directory is not one.
bool FileExists(const std::string& name)
{
    const Entry* e = Find(KeyOf(name));
    return e != nullptr && (e->Attr & AttrDirectory) == 0;
}

std::vector<uint8_t> FileBytes(const std::string& name)
{
    const Entry* e = Find(KeyOf(name));
    return e == nullptr ? std::vector<uint8_t>() : e->Bytes;
}

uint8_t FileOpenMode() { return OpenMode; }

void FailAfter(Op op, int passes, uint16_t code)
{
    Failures.push_back(Failure{op, code, 1, std::string(), passes});
}

int PendingFailures() { return int(Failures.size()); }

int LocksHeld()
{
    int n = 0;
    for (const Region& r : Locks) n += r.Handle != 0 ? 1 : 0;
    return n;
}

int OpenHandles()
{
    int n = 0;
    for (const Slot& s : Slots) n += s.Open ? 1 : 0;
    return n;
}

// A missing file is made, empty, first.
void GrowBehind(const std::string& name, const std::vector<uint8_t>& bytes)
{
    Entry& e = Files.emplace(KeyOf(name), Entry{{}, AttrArchive}).first->second;
    e.Bytes.insert(e.Bytes.end(), bytes.begin(), bytes.end());
}

void OtherNodeLock(const std::string& name, uint32_t offset, uint32_t length)
{
    Locks.push_back(Region{KeyOf(name), 0, offset, length});
}

void OtherNodeUnlock(const std::string& name, uint32_t offset, uint32_t length)
{
    std::string key = KeyOf(name);
    for (size_t i = 0; i < Locks.size(); ++i) {
        const Region& r = Locks[i];
        if (r.Handle == 0 && r.Key == key && r.Offset == offset && r.Length == length) {
            Locks.erase(Locks.begin() + long(i));
            return;
        }
    }
}

void FailNext(Op op, uint16_t code, int times, const std::string& name)
{
    if (times == 0) return;
    Failures.push_back(Failure{op, code, times, name.empty() ? std::string() : KeyOf(name)});
}

}  // namespace fake

void FileAssign(FileRec& f, const PString& name)
{
    uint8_t n = name.Len < 79 ? name.Len : 79;
    for (uint8_t i = 0; i < n; ++i) f.Name[i] = char(name.Chars[i]);
    f.Name[n] = 0;
    f.State = FileClosed;
}

void SetFileMode(uint8_t mode) { OpenMode = mode; }

void FileReset(FileRec& f, uint16_t recSize)
{
    fake::LogCall("open " + NameOf(f));
    if ((LastResult = Scripted(fake::OpOpen, NameOf(f))) != 0) return;
    CloseIfOpen(f);
    std::string key = KeyOf(NameOf(f));
    const Entry* e = Find(key);
    uint8_t access = OpenMode & 3;
    if (e == nullptr) {
        LastResult = DosFileNotFound;
    } else if (access == 3) {
        LastResult = DosInvalidAccess;
    } else if ((e->Attr & AttrDirectory) != 0 || (access != 0 && (e->Attr & AttrReadOnly) != 0)) {
        LastResult = DosAccessDenied;
    } else {
        uint16_t handle = NewHandle();
        if (handle == 0)
            LastResult = DosTooManyOpenFiles;
        else
            OpenOn(f, handle, key, access, recSize);
    }
}

void FileRewrite(FileRec& f, uint16_t recSize)
{
    fake::LogCall("create " + NameOf(f));
    if ((LastResult = Scripted(fake::OpCreate, NameOf(f))) != 0) return;
    CloseIfOpen(f);
    std::string key = KeyOf(NameOf(f));
    const Entry* e = Find(key);
    if (e != nullptr && (e->Attr & (AttrDirectory | AttrReadOnly)) != 0) {
        LastResult = DosAccessDenied;
        return;
    }
    uint16_t handle = NewHandle();
    if (handle == 0) {
        LastResult = DosTooManyOpenFiles;
        return;
    }
    Entry& made = Files.emplace(key, Entry{{}, AttrArchive}).first->second;
    made.Bytes.clear();
    OpenOn(f, handle, key, 2, recSize);
}

void FileClose(FileRec& f)
{
    fake::LogCall("close " + NameOf(f));
    if (f.State != FileIsOpen) {
        LastResult = IoFileNotOpen;
        return;
    }
    if ((LastResult = Scripted(fake::OpClose, NameOf(f))) != 0) return;
    if (OpenSlot(f) == nullptr) return;
    Release(f.Handle);
    f.State = FileClosed;
    LastResult = IoOk;
}

// The DOS file pointer is 32 bits without a sign (CX:DX of the seek call):
// a negative byte position is one far past the end, where a read comes back
// short. A position past the end is allowed.
void FileSeek(FileRec& f, int32_t record)
{
    Slot* s = OpenSlot(f);
    if (s == nullptr) return;
    if ((LastResult = Scripted(fake::OpSeek, NameOf(f))) != 0) return;
    s->Position = uint32_t(record) * uint32_t(Unit(f));
}

// -1 when the size cannot be had.
int32_t FileSize(FileRec& f)
{
    Slot* s = OpenSlot(f);
    if (s == nullptr) return -1;
    if ((LastResult = Scripted(fake::OpSize, NameOf(f))) != 0) return -1;
    return int32_t(VisibleSize(*s) / Unit(f));
}

void FileBlockRead(FileRec& f, void* buffer, uint16_t count)
{
    uint64_t want = uint64_t(count) * Unit(f);
    LogTransfer("read", f, PositionOf(f), want);
    Slot* s = OpenSlot(f);
    if (s == nullptr) return;
    if ((LastResult = Scripted(fake::OpRead, NameOf(f))) != 0) return;
    if (s->Access == 1) {
        LastResult = DosAccessDenied;
        return;
    }
    if (LockedByOthers(s->Key, f.Handle, s->Position, want)) {
        LastResult = DosLockViolation;
        return;
    }
    uint64_t size = VisibleSize(*s);
    uint64_t got = s->Position >= size ? 0 : size - s->Position;
    if (got > want) got = want;
    const Entry* e = Find(s->Key);
    if (got > 0) MemCopy(buffer, e->Bytes.data() + s->Position, size_t(got));
    s->Position += got;
    LastResult = got < want ? IoShortRead : IoOk;
}

void FileBlockWrite(FileRec& f, const void* buffer, uint16_t count)
{
    uint64_t want = uint64_t(count) * Unit(f);
    LogTransfer("write", f, PositionOf(f), want);
    Slot* s = OpenSlot(f);
    if (s == nullptr) return;
    if ((LastResult = Scripted(fake::OpWrite, NameOf(f))) != 0) return;
    if (s->Access == 0) {
        LastResult = DosAccessDenied;
        return;
    }
    if (LockedByOthers(s->Key, f.Handle, s->Position, want)) {
        LastResult = DosLockViolation;
        return;
    }
    uint64_t end = s->Position + want;
    if (end > MaxFileBytes) {
        LastResult = IoShortWrite;
        return;
    }
    Entry& e = Files[s->Key];
    // A write that starts past the end fills the gap with zeros.
    if (e.Bytes.size() < end) e.Bytes.resize(size_t(end), 0);
    if (want > 0) MemCopy(e.Bytes.data() + s->Position, buffer, size_t(want));
    s->Position = end;
    if (s->KnownSize < end) s->KnownSize = end;
    LastResult = IoOk;
}

uint16_t IoResult()
{
    uint16_t r = LastResult;
    LastResult = 0;
    return r;
}

uint16_t DosLockRegion(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length)
{
    fake::LogCall("lock " + std::to_string(action) + " " + std::to_string(handle) + " " +
                  std::to_string(offset) + " " + std::to_string(length));
    if (action > 1) return 1;  // invalid function
    Slot* s = SlotOf(handle);
    if (s == nullptr) return DosInvalidHandle;
    uint16_t scripted = Scripted(action == 0 ? fake::OpLock : fake::OpUnlock, s->Name);
    if (scripted != 0) return scripted;
    if (action == 0) {
        if (LockedByOthers(s->Key, handle, offset, length)) return DosLockViolation;
        if (Locks.size() >= MaxLocks) return DosSharingBufferOverflow;
        Locks.push_back(Region{s->Key, handle, offset, length});
        return IoOk;
    }
    for (size_t i = 0; i < Locks.size(); ++i) {
        const Region& r = Locks[i];
        if (r.Handle == handle && r.Key == s->Key && r.Offset == offset && r.Length == length) {
            Locks.erase(Locks.begin() + long(i));
            return IoOk;
        }
    }
    return DosLockViolation;
}

// Names match whole and exactly, without wildcards. A missing entry gives 2;
// one whose hidden, system, volume or directory bits are not all asked for
// gives 18 (no more files).
uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found)
{
    std::string name(reinterpret_cast<const char*>(path.Chars), path.Len);
    fake::LogCall("find " + name + " " + std::to_string(attr));
    const Entry* e = Find(KeyOf(name));
    if (e == nullptr) return DosFileNotFound;
    const uint8_t special = AttrHidden | AttrSystem | AttrVolume | AttrDirectory;
    if ((e->Attr & special & ~attr) != 0) return DosNoMoreFiles;
    found.Attr = e->Attr;
    found.Size = int32_t(e->Bytes.size());
    // The name part after the last directory separator, upper-cased, 8.3 at most.
    size_t start = name.find_last_of("\\/:");
    start = start == std::string::npos ? 0 : start + 1;
    std::string base = KeyOf(name.substr(start));
    size_t n = base.size() < 12 ? base.size() : 12;
    for (size_t i = 0; i < n; ++i) found.Name[i] = base[i];
    found.Name[n] = 0;
    return IoOk;
}
