// The BBS records the door reads, with their fields by name. Records are held
// as the bytes read from the file; the fields are taken out of those bytes
// with the little-endian helpers, never by laying a struct over them.
#pragma once
#include <stdint.h>
#include "platform/Text.h"

const uint16_t ConfigRecordSize = 6858;
const uint16_t UserBufferSize = 256;
const uint16_t NodeRecordSize = 128;
const uint16_t ChatRecordSize = 512;

struct StoredDate {
    uint8_t Year;  // as stored: 94 stays 94
    uint8_t Month;
    uint8_t Day;
};

// The one record of CONFIG.SL2: the bytes as read, and the fields the door
// uses, taken from them by UnpackConfig.
struct ConfigRecord {
    uint8_t Raw[ConfigRecordSize];
    PString SystemName;
    int16_t NodeNumber;
    int16_t NodeCount;
    int16_t Version;
    PString DataPath;
    PString ChatPath;
    int32_t CurrentUserRecord;
    PString LastFileArea;
    bool AnsiMode;
    bool ColorMode;
    bool SysopAvailable;
    uint8_t DelayMethod;
};
void UnpackConfig(ConfigRecord& config);

// The fields of a user record that the screen shows.
struct UserRecord {
    PString Name;
    StoredDate FirstCallDate;
    StoredDate LastCallDate;
    int32_t Calls;
    PString Location;
    PString Phone;
    PString LastSubboard;
    uint8_t PageLength;
    int16_t SubboardAccess;
    int16_t FileAccess;
    int16_t DailyTimeLimit;
    int16_t SessionTimeLimit;
    StoredDate ExpirationDate;
    int32_t UploadBytes;
    int32_t DownloadBytes;
};
void UnpackUserRecord(const uint8_t* buffer, UserRecord& user);  // buffer: UserBufferSize bytes

struct NodeRecord {
    int32_t TotalCalls;
    uint8_t Activity;
};
void UnpackNodeRecord(const uint8_t* buffer, NodeRecord& node);  // buffer: NodeRecordSize bytes
