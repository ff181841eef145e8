// Region locks with bounded retries, the DOS version they need, positioned
// transfers retried while another node blocks them, and the fatal reports.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

// True when the configured node count is above 1; region locks are taken only then.
extern bool MultinodeActive;

struct DosVersionRec {
    uint8_t Major;
    uint8_t Minor;  // hundredths: 3.30 has minor 30
};
extern DosVersionRec DosVersion;

enum class LockAction : uint8_t { Lock = 0, Unlock = 1 };
enum class FileErrorKind : uint8_t { LOCK = 0, UNLOCK = 1, READ = 2, WRITE = 3 };

void ReadDosVersion();
uint16_t LockRegion(LockAction action, uint16_t handle, uint32_t offset, uint32_t length);
[[noreturn]] void ReportOldDos();
// Ends the program for 1, 6 and 36; returns for every other code.
void ReportSharingFailure(uint16_t code);
// One report line; ends the program (exit code 2) for READ and WRITE.
void ReportFileError(const FileRec& f, FileErrorKind kind, uint16_t code);
void FileNameOf(const FileRec& f, PString& name);
// Returns only when all `count` bytes were transferred.
void ReadRetried(FileRec& f, void* buffer, int32_t position, uint16_t count);
void WriteRetried(FileRec& f, const void* buffer, int32_t position, uint16_t count);
void CatchUpFileSize(FileRec& f);
