// Files through DOS (INT 21h): open with the current open mode, create,
// close, seek, size, block transfers, the region lock and the version. The
// door's seam functions call these directly (FileSeam.cpp); NGCHECK's
// watch them.
// The result codes are DOS's own error codes; 100, 101 and 103 are the
// platform's short read, short write and file not open.
#include "platform/dos/Dos.h"

namespace {

uint8_t FileMode = 2;
uint16_t LastResult = IoOk;
// One DOS transfer moves at most this many bytes; larger ones go in parts.
const uint32_t MaxChunk = 0xFE00;

uint16_t Near(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

uint32_t Unit(const FileRec& f) { return f.RecSize != 0 ? f.RecSize : 1; }

bool CheckOpen(const FileRec& f)
{
    if (f.State == FileIsOpen) return true;
    LastResult = IoFileNotOpen;
    return false;
}

// The result of a DOS call: 0, or the error code DOS gave in AX with carry.
uint16_t ResultOf(const Registers& r) { return Carry(r) ? r.AX : uint16_t(IoOk); }

// Seeks with method 0 (from the start), 1 (from here) or 2 (from the end);
// the new position in `at`.
uint16_t Seek(uint16_t handle, uint8_t method, uint32_t offset, uint32_t& at)
{
    Registers r = Call(0x21, RegMake(0x42, method), handle, uint16_t(offset >> 16), uint16_t(offset));
    at = (uint32_t(r.DX) << 16) | r.AX;
    return ResultOf(r);
}

void Open(FileRec& f, uint16_t recSize, bool create)
{
    if (f.State == FileIsOpen) {
        Call(0x21, 0x3E00, f.Handle);
        f.State = FileClosed;
    }
    Registers r = create ? Call(0x21, 0x3C00, 0, 0, Near(f.Name)) : Call(0x21, RegMake(0x3D, FileMode), 0, 0, Near(f.Name));
    LastResult = ResultOf(r);
    if (LastResult != IoOk) return;
    f.Handle = r.AX;
    f.State = FileIsOpen;
    f.RecSize = recSize;
}

void Transfer(FileRec& f, uint8_t* buffer, uint16_t count, bool writing)
{
    if (!CheckOpen(f)) return;
    uint32_t bytes = uint32_t(count) * Unit(f);
    // DOS takes a write of no bytes as "cut the file here": none is made.
    uint32_t done = 0;
    while (done < bytes) {
        uint32_t part = bytes - done < MaxChunk ? bytes - done : MaxChunk;
        Registers r = Call(0x21, writing ? 0x4000 : 0x3F00, f.Handle, uint16_t(part), Near(buffer + done));
        if (Carry(r)) {
            LastResult = r.AX;
            return;
        }
        done += r.AX;
        if (r.AX < part) break;
    }
    LastResult = done == bytes ? uint16_t(IoOk) : writing ? uint16_t(IoShortWrite) : uint16_t(IoShortRead);
}

}  // namespace

void FileAssign(FileRec& f, const PString& name)
{
    uint8_t len = name.Len < sizeof f.Name - 1 ? name.Len : uint8_t(sizeof f.Name - 1);
    MemCopy(f.Name, name.Chars, len);
    f.Name[len] = 0;
    f.Handle = 0;
    f.State = FileClosed;
    f.RecSize = 0;
}

void SetFileMode(uint8_t mode) { FileMode = mode; }

void DosFileReset(FileRec& f, uint16_t recSize) { Open(f, recSize, false); }

void DosFileRewrite(FileRec& f, uint16_t recSize) { Open(f, recSize, true); }

void DosFileClose(FileRec& f)
{
    if (!CheckOpen(f)) return;
    f.State = FileClosed;
    LastResult = ResultOf(Call(0x21, 0x3E00, f.Handle));
}

// The DOS file pointer is 32 bits without a sign: a negative record is a
// position far past the end, where a read comes back short.
void DosFileSeek(FileRec& f, int32_t record)
{
    if (!CheckOpen(f)) return;
    uint32_t at;
    LastResult = Seek(f.Handle, 0, uint32_t(record) * Unit(f), at);
}

// The end found by a seek, and the position put back where it was.
int32_t DosFileSize(FileRec& f)
{
    if (!CheckOpen(f)) return 0;
    uint32_t here, end, back;
    uint16_t code = Seek(f.Handle, 1, 0, here);
    if (code == IoOk) code = Seek(f.Handle, 2, 0, end);
    if (code == IoOk) code = Seek(f.Handle, 0, here, back);
    LastResult = code;
    if (code != IoOk) return 0;
    uint32_t records = end / Unit(f);
    return records > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(records);
}

void DosBlockRead(FileRec& f, void* buffer, uint16_t count)
{
    Transfer(f, static_cast<uint8_t*>(buffer), count, false);
}

void DosBlockWrite(FileRec& f, const void* buffer, uint16_t count)
{
    Transfer(f, static_cast<uint8_t*>(const_cast<void*>(buffer)), count, true);
}

void SetIoResult(uint16_t code) { LastResult = code; }

uint16_t IoResult()
{
    uint16_t code = LastResult;
    LastResult = IoOk;
    return code;
}

uint16_t DosRegionLock(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length)
{
    Registers r = {};
    r.AX = RegMake(0x5C, action);
    r.BX = handle;
    r.CX = uint16_t(offset >> 16);
    r.DX = uint16_t(offset);
    r.SI = uint16_t(length >> 16);
    r.DI = uint16_t(length);
    CallRegs(0x21, r);
    return ResultOf(r);
}

void DosGetVersion(uint8_t& major, uint8_t& minor)
{
    Registers r = Call(0x21, 0x3000);
    major = RegLo(r.AX);
    minor = RegHi(r.AX);
}
