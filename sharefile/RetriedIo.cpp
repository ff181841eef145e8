// The layer under every file that other nodes share: region locks with
// bounded retries, positioned transfers retried while another node blocks
// them, the catch-up of a stale file size, and the reports of failures.
#include "sharefile/RetriedIo.h"
#include "multitask/Pause.h"

bool MultinodeActive = false;
DosVersionRec DosVersion = {0, 0};

namespace {

const int16_t RetryPauseTicks = 9;
// A lock is tried 46 times, not 45: the count is tested after the increment.
const uint16_t LockRetries = 45;
// A transfer is tried 121 times, not 120, for the same reason.
const uint16_t TransferRetries = 120;
// The largest transfer count and heap block the catch-up uses.
const uint16_t MaxPiece = 0xFFFF;

bool IsBlocked(uint16_t result) { return result == DosAccessDenied || result == DosLockViolation; }

void Fatal(const char* line)
{
    WriteLineEnd();
    WriteLine(line);
    DosExit(2);
}

// Size in bytes of a file open with a transfer unit of 1 byte; a failure
// takes the error exit.
int32_t SizeOrDie(FileRec& f)
{
    int32_t size = FileSize(f);
    uint16_t code = IoResult();
    if (code != 0) RunError(code, "CatchUpFileSize");
    return size;
}

}  // namespace

void ReadDosVersion() { DosGetVersion(DosVersion.Major, DosVersion.Minor); }

uint16_t LockRegion(LockAction action, uint16_t handle, uint32_t offset, uint32_t length)
{
    if (!MultinodeActive) return 0;
    if (DosVersion.Major < 3 || (DosVersion.Major == 3 && DosVersion.Minor < 30)) ReportOldDos();

    uint16_t tries = 0;
    uint16_t result;
    do {
        result = DosLockRegion(static_cast<uint8_t>(action), handle, offset, length);
        if (result != 0) {
            ReportSharingFailure(result);  // 1, 6 and 36 end here, before any pause
            PauseTicks(RetryPauseTicks);    // the last failure is followed by its pause too
            ++tries;
        }
    } while (result != 0 && tries <= LockRetries);
    return result;
}

void ReportOldDos()
{
    WriteLine("DOS 3.3 or higher is required for running multinode systems.");
    DosExit(2);
}

void ReportSharingFailure(uint16_t code)
{
    switch (code) {
    case 1: Fatal("Share not detected.  Load SHARE.EXE or equivalent."); break;
    case DosInvalidHandle: Fatal("Invalid file handle"); break;
    case DosSharingBufferOverflow: Fatal("SHARE buffer overflow"); break;
    default: break;
    }
}

void ReportFileError(const FileRec& f, FileErrorKind kind, uint16_t code)
{
    static const char* const Words[] = {"LOCK", "UNLOCK", "READ", "WRITE"};
    PString name;
    FileNameOf(f, name);
    WriteCStr(Words[static_cast<uint8_t>(kind) & 3]);
    WriteCStr(" Error ");
    WriteInt(int32_t(code));
    WriteCStr(" on file ");
    WriteStoredText(name);  // the directory part comes from CONFIG.SL2
    WriteLineEnd();
    if (kind == FileErrorKind::READ || kind == FileErrorKind::WRITE) DosExit(2);
}

void FileNameOf(const FileRec& f, PString& name)
{
    PStrClear(name);
    for (uint8_t i = 0; i < 79 && f.Name[i] != 0; ++i) PStrAppendChar(name, static_cast<uint8_t>(f.Name[i]));
}

void ReadRetried(FileRec& f, void* buffer, int32_t position, uint16_t count)
{
    // A zero count transfers nothing and never reaches the file (a DOS write
    // of 0 bytes would cut the file at the position).
    if (count == 0) return;

    uint16_t tries = 0;
    bool first = true;
    uint16_t result;
    for (;;) {
        bool repaired = false;
        FileSeek(f, position);
        result = IoResult();
        if (result == 0) {
            FileBlockRead(f, buffer, count);
            result = IoResult();
        }
        // Only a short first attempt is caught up, once; the attempt after it
        // is not counted as a try.
        if (result == IoShortRead && first) {
            CatchUpFileSize(f);
            repaired = true;
        }
        if (IsBlocked(result)) {
            PauseTicks(RetryPauseTicks);
            ++tries;
        }
        first = false;
        if (repaired) continue;
        if (IsBlocked(result) && tries <= TransferRetries) continue;
        break;
    }
    if (result != 0) ReportFileError(f, FileErrorKind::READ, result);
}

void WriteRetried(FileRec& f, const void* buffer, int32_t position, uint16_t count)
{
    if (count == 0) return;  // see ReadRetried

    uint16_t tries = 0;
    uint16_t result;
    for (;;) {
        FileSeek(f, position);
        result = IoResult();
        if (result == 0) {
            FileBlockWrite(f, buffer, count);
            result = IoResult();
        }
        // A short write (101) is neither caught up nor retried.
        if (!IsBlocked(result)) break;
        PauseTicks(RetryPauseTicks);
        ++tries;
        if (tries > TransferRetries) break;
    }
    if (result != 0) ReportFileError(f, FileErrorKind::WRITE, result);
}

void CatchUpFileSize(FileRec& f)
{
    int32_t oldSize = SizeOrDie(f);

    // A fresh handle sees the size that other nodes have grown the file to.
    PString name;
    FileNameOf(f, name);
    FileRec t = {};
    FileAssign(t, name);
    FileReset(t, 1);
    if (IoResult() != 0) return;

    int32_t newSize = SizeOrDie(t);
    // Where every handle sees the file's current size, the old handle may
    // already see what the fresh one found (the file was cut and grown again
    // by another node between the two queries): then nothing is written, so
    // that no byte another node may be rewriting is copied back. Where the
    // old handle keeps its old size, as on DOS, this asks the same again.
    if (newSize > oldSize) oldSize = SizeOrDie(f);
    if (newSize > oldSize) {
        // Copy what the fresh handle finds past the old end through the old
        // handle, at the same offsets. A gap larger than the block the
        // memory can give (or than a transfer's 16-bit count) goes in
        // pieces of that block's size; no room for any block at all takes
        // the error exit in GetMem.
        uint32_t gap = uint32_t(newSize) - uint32_t(oldSize);
        uint16_t blockSize = gap < MaxPiece ? uint16_t(gap) : MaxPiece;
        uint16_t room = MaxMemBlock();
        if (room != 0 && room < blockSize) blockSize = room;
        void* block = GetMem(blockSize);
        uint32_t done = 0;
        while (done < gap) {
            uint32_t rest = gap - done;
            uint16_t piece = rest < blockSize ? uint16_t(rest) : blockSize;
            int32_t at = int32_t(uint32_t(oldSize) + done);
            ReadRetried(t, block, at, piece);
            WriteRetried(f, block, at, piece);
            done += piece;
        }
        FreeMem(block, blockSize);
    }

    FileClose(t);
    uint16_t code = IoResult();
    if (code != 0) RunError(code, "CatchUpFileSize");
}
