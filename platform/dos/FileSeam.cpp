// The door's file functions: DOS's own, as Files.cpp and Services.cpp make
// them. (NGCHECK puts its own in their place, which watch the same calls.)
#include "platform/dos/Dos.h"

void FileReset(FileRec& f, uint16_t recSize) { DosFileReset(f, recSize); }
void FileRewrite(FileRec& f, uint16_t recSize) { DosFileRewrite(f, recSize); }
void FileClose(FileRec& f) { DosFileClose(f); }
void FileSeek(FileRec& f, int32_t record) { DosFileSeek(f, record); }
int32_t FileSize(FileRec& f) { return DosFileSize(f); }
void FileBlockRead(FileRec& f, void* buffer, uint16_t count) { DosBlockRead(f, buffer, count); }
void FileBlockWrite(FileRec& f, const void* buffer, uint16_t count) { DosBlockWrite(f, buffer, count); }
uint16_t DosLockRegion(uint8_t action, uint16_t handle, uint32_t offset, uint32_t length)
{
    return DosRegionLock(action, handle, offset, length);
}
uint16_t FindFirst(const PString& path, uint8_t attr, SearchRec& found) { return DosFindFirst(path, attr, found); }
