// A record file behind a 12-byte header that other nodes share, with the
// header read under a nested region lock.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"

const uint16_t SharedHeaderSize = 12;

struct SharedFile {
    FileRec File;
    bool IsOpen;
    int16_t LockDepth;
    uint16_t RecordSize;
    int32_t DataOffset;
    uint8_t Header[SharedHeaderSize];
    uint16_t Reserved;
};

extern SharedFile BlankSharedFile;

void InitSharedFiles();
bool ShareOpen(SharedFile& f);
void ShareClose(SharedFile& f);
bool ShareLock(SharedFile& f);
void ShareUnlock(SharedFile& f);
void ReadSharedHeader(SharedFile& f, uint8_t* header);
int32_t SharedRecordAddress(const SharedFile& f, int32_t n);
// Reads record n into `buffer`, which holds `capacity` bytes: a record longer
// than that is cut to its first `capacity` bytes; the rest is not read.
void ReadSharedRecord(SharedFile& f, int32_t n, void* buffer, uint16_t capacity);
