// A record file behind a 12-byte header that other nodes share: opened with
// the header read under the header lock, the lock nested in LockDepth, and
// the records read without a lock.
#include "sharefile/SharedFile.h"
#include "sharefile/RetriedIo.h"

SharedFile BlankSharedFile;

void InitSharedFiles()
{
    ReadDosVersion();
    MultinodeActive = false;  // set from the configuration later
    // Closed, handle 0, empty name, every field and the header zero.
    MemFill(&BlankSharedFile, 0, sizeof BlankSharedFile);
    BlankSharedFile.File.State = FileClosed;
}

bool ShareOpen(SharedFile& f)
{
    f.IsOpen = false;
    FileReset(f.File, 1);  // in the open mode set at start-up, transfer unit 1 byte
    if (IoResult() != 0) return false;  // the caller decides; nothing is printed

    f.IsOpen = true;
    f.LockDepth = 0;
    f.Reserved = 0;
    // When the header lock is refused the header keeps what it held (zero
    // from BlankSharedFile), so every record read transfers nothing.
    ReadSharedHeader(f, f.Header);
    f.RecordSize = GetU16(f.Header, 2);
    f.DataOffset = GetI32(f.Header, 4);
    return true;
}

void ShareClose(SharedFile& f)
{
    if (!f.IsOpen) return;
    // However deep the nesting, the region is released once.
    if (f.LockDepth > 0) {
        f.LockDepth = 1;
        ShareUnlock(f);
    }
    FileClose(f.File);
    (void)IoResult();  // a failed close is not reported
    f.IsOpen = false;
}

bool ShareLock(SharedFile& f)
{
    if (f.LockDepth > 0) {
        f.LockDepth = int16_t(f.LockDepth + 1);
        return true;
    }
    uint16_t result = LockRegion(LockAction::Lock, f.File.Handle, 0, SharedHeaderSize);
    if (result != 0) {
        ReportFileError(f.File, FileErrorKind::LOCK, result);
        return false;
    }
    f.LockDepth = 1;
    return true;
}

void ShareUnlock(SharedFile& f)
{
    if (f.LockDepth <= 0) return;
    f.LockDepth = int16_t(f.LockDepth - 1);
    if (f.LockDepth > 0) return;
    // The unlock names exactly the region the lock took, through the same handle.
    uint16_t result = LockRegion(LockAction::Unlock, f.File.Handle, 0, SharedHeaderSize);
    if (result != 0) ReportFileError(f.File, FileErrorKind::UNLOCK, result);
}

void ReadSharedHeader(SharedFile& f, uint8_t* header)
{
    if (!ShareLock(f)) return;  // no lock, no read and no unlock
    ReadRetried(f.File, header, 0, SharedHeaderSize);
    ShareUnlock(f);
}

int32_t SharedRecordAddress(const SharedFile& f, int32_t n)
{
    // (n - 1) * RecordSize + DataOffset, each step kept to its low 32 bits;
    // no range check on n.
    uint32_t address = (uint32_t(n) - 1u) * uint32_t(f.RecordSize) + uint32_t(f.DataOffset);
    return int32_t(address);
}

void ReadSharedRecord(SharedFile& f, int32_t n, void* buffer, uint16_t capacity)
{
    // A record longer than the caller's buffer is cut to what the buffer holds.
    uint16_t count = f.RecordSize < capacity ? f.RecordSize : capacity;
    ReadRetried(f.File, buffer, SharedRecordAddress(f, n), count);
}
