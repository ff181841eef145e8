// BBS files for the unit tests, written from named fields with offsets of the
// tests' own, so that a wrong offset in the door's readers shows up here.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "platform/fake/FakePlatform.h"

namespace fixture {

// Stores the low byte first: 225 (0x00E1) becomes E1 00. Signed fields arrive cast to uint16_t, so
// -1 is written as FF FF. The vector is not grown here, so at + 1 must already lie inside it.
inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Same byte order over four bytes: 70000 (0x00011170) becomes 70 11 01 00.
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Writes a counted string: one length byte, then the characters, with no terminator. The string
// must fit its field, since the bytes that follow belong to the next one. The rest of the field
// keeps what the vector held, zeros in the callers here.
inline void PutStr(std::vector<uint8_t>& b, size_t at, const std::string& s)
{
    b[at] = uint8_t(s.size());
    for (size_t i = 0; i < s.size(); ++i) b[at + 1 + i] = uint8_t(s[i]);
}

struct Config {
    std::string SystemName = "Test BBS";
    int16_t NodeNumber = 1;
    int16_t NodeCount = 1;
    int16_t Version = 225;
    std::string DataPath = "";
    std::string ChatPath = "";
    int32_t CurrentUserRecord = 1;
    std::string LastFileArea = "Files";
    bool AnsiMode = true;
    bool ColorMode = true;
    bool SysopAvailable = true;
    uint8_t DelayMethod = 0;
    // Length of the image that Bytes() returns. It has no influence on where the fields go, so a
    // test can ask for a file of the wrong size.
    size_t Size = 6858;

    std::vector<uint8_t> Bytes() const
    {
        // Built at full length whatever Size says, because the writes below reach offset 816. Only
        // the resize at the end cuts the image or pads it with zeros.
        std::vector<uint8_t> b(6858, 0);
        PutStr(b, 0, SystemName);
        PutU16(b, 57, uint16_t(NodeNumber));
        PutU16(b, 59, uint16_t(NodeCount));
        PutU16(b, 61, uint16_t(Version));
        PutStr(b, 155, DataPath);
        PutStr(b, 201, ChatPath);
        PutU32(b, 616, uint32_t(CurrentUserRecord));
        PutStr(b, 629, LastFileArea);
        b[693] = AnsiMode;
        b[694] = ColorMode;
        b[698] = SysopAvailable;
        b[816] = DelayMethod;
        b.resize(Size, 0);
        return b;
    }
};

struct User {
    std::string Name = "Ann Example";
    // Dates are three bytes: year within the century, month, day. 94, 12, 31 is 31 December 94.
    uint8_t FirstCallDate[3] = {94, 12, 31};
    uint8_t LastCallDate[3] = {95, 1, 2};
    int32_t Calls = 25;
    std::string Location = "Springfield";
    std::string Phone = "555-0100";
    std::string LastSubboard = "General";
    uint8_t PageLength = 24;
    int16_t SubboardAccess = 10;
    int16_t FileAccess = 20;
    int16_t DailyTimeLimit = 60;
    int16_t SessionTimeLimit = 45;
    uint8_t ExpirationDate[3] = {99, 6, 30};
    int32_t UploadBytes = 1000;
    int32_t DownloadBytes = 2000;

    std::vector<uint8_t> Bytes(size_t recordSize = 256) const
    {
        // The working buffer has at least 256 bytes, so that the last field, bytes 228 to 231,
        // fits even when a shorter record is asked for. The final resize then brings it to
        // recordSize and may drop fields at the end.
        std::vector<uint8_t> b(recordSize < 256 ? 256 : recordSize, 0);
        PutStr(b, 17, Name);
        for (int i = 0; i < 3; ++i) {
            b[74 + i] = FirstCallDate[i];
            b[77 + i] = LastCallDate[i];
            b[215 + i] = ExpirationDate[i];
        }
        PutU32(b, 82, uint32_t(Calls));
        PutStr(b, 86, Location);
        PutStr(b, 123, Phone);
        PutStr(b, 188, LastSubboard);
        b[199] = PageLength;
        PutU16(b, 206, uint16_t(SubboardAccess));
        PutU16(b, 208, uint16_t(FileAccess));
        PutU16(b, 211, uint16_t(DailyTimeLimit));
        PutU16(b, 213, uint16_t(SessionTimeLimit));
        PutU32(b, 220, uint32_t(UploadBytes));
        PutU32(b, 228, uint32_t(DownloadBytes));
        b.resize(recordSize);
        return b;
    }
};

// USER.SL2: the 12-byte header, padding up to DataOffset, then the records.
inline std::vector<uint8_t> UserFile(const std::vector<std::vector<uint8_t>>& records,
                                     uint16_t recordSize = 256, uint32_t dataOffset = 256)
{
    // Sizing the vector to dataOffset makes the first record start exactly where the header says.
    // Record n, counted from 1, begins at dataOffset + (n - 1) * recordSize, so record 2 is at 512
    // with the defaults. dataOffset must be at least 8 to hold the two header fields.
    std::vector<uint8_t> b(dataOffset, 0);
    PutU16(b, 2, recordSize);
    PutU32(b, 4, dataOffset);
    for (const auto& r : records) {
        // Works on a copy, cut or zero-filled to recordSize, so that the stride holds whatever
        // length the caller passed.
        std::vector<uint8_t> rec = r;
        rec.resize(recordSize, 0);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

inline std::vector<uint8_t> NodeRecord(int32_t totalCalls, uint8_t activity)
{
    std::vector<uint8_t> b(128, 0);
    PutU32(b, 0, uint32_t(totalCalls));
    b[111] = activity;
    return b;
}

inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A whole BBS in the current directory: CONFIG.SL2, USER.SL2 with the caller
// as record 1, NODES.SL2 with record 0 and one record per node.
inline void AddBbs(const Config& config = Config(), const User& user = User(),
                   int32_t totalCalls = 1000, uint8_t activity = 52)
{
    fake::AddFile("CONFIG.SL2", config.Bytes());
    // The path is joined as it stands, so a DataPath that is not empty needs its own trailing
    // backslash.
    fake::AddFile(config.DataPath + "USER.SL2", UserFile({user.Bytes()}));
    // Record 0 carries the call total and the activity; the node records are all zero. A NodeCount
    // of zero or less leaves record 0 alone in the file.
    std::vector<std::vector<uint8_t>> nodes = {NodeRecord(totalCalls, activity)};
    for (int i = 1; i <= config.NodeCount; ++i) nodes.push_back(NodeRecord(0, 0));
    fake::AddFile(config.DataPath + "NODES.SL2", Concat(nodes));
}

}  // namespace fixture
