// Field offsets of the BBS records and their unpacking. Each text field is cut
// to the room it has before the next field the door uses, so a corrupt length
// byte never reads into another field or past the record.
#include "bbsdata/Records.h"

namespace {

void GetDate(const uint8_t* rec, size_t at, StoredDate& date)
{
    date.Year = rec[at];
    date.Month = rec[at + 1];
    date.Day = rec[at + 2];
}

}  // namespace

void UnpackConfig(ConfigRecord& config)
{
    const uint8_t* raw = config.Raw;
    GetPString(raw, 0, 56, config.SystemName);
    config.NodeNumber = GetI16(raw, 57);
    config.NodeCount = GetI16(raw, 59);
    config.Version = GetI16(raw, 61);
    GetPString(raw, 155, 45, config.DataPath);
    GetPString(raw, 201, 255, config.ChatPath);
    config.CurrentUserRecord = GetI32(raw, 616);
    GetPString(raw, 629, 63, config.LastFileArea);
    config.AnsiMode = GetBool(raw, 693);
    config.ColorMode = GetBool(raw, 694);
    config.SysopAvailable = GetBool(raw, 698);
    config.DelayMethod = GetU8(raw, 816);
}

void UnpackUserRecord(const uint8_t* buffer, UserRecord& user)
{
    GetPString(buffer, 17, 56, user.Name);
    GetDate(buffer, 74, user.FirstCallDate);
    GetDate(buffer, 77, user.LastCallDate);
    user.Calls = GetI32(buffer, 82);
    GetPString(buffer, 86, 36, user.Location);
    GetPString(buffer, 123, 64, user.Phone);
    GetPString(buffer, 188, 10, user.LastSubboard);
    user.PageLength = GetU8(buffer, 199);
    user.SubboardAccess = GetI16(buffer, 206);
    user.FileAccess = GetI16(buffer, 208);
    user.DailyTimeLimit = GetI16(buffer, 211);
    user.SessionTimeLimit = GetI16(buffer, 213);
    GetDate(buffer, 215, user.ExpirationDate);
    user.UploadBytes = GetI32(buffer, 220);
    user.DownloadBytes = GetI32(buffer, 228);
}

void UnpackNodeRecord(const uint8_t* buffer, NodeRecord& node)
{
    node.TotalCalls = GetI32(buffer, 0);
    node.Activity = GetU8(buffer, 111);
}
