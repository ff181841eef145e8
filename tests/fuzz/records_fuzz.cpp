// The record unpackers on fuzzed bytes: the configuration record takes the
// input's first 6858 bytes, a user record its first 256, a node record its
// first 128 (zero beyond the input). Each field must be the bytes at its
// offset, every text no longer than its stored length nor than the room its
// field has, and nothing read past the record (the user and node records lie
// in blocks of exactly their size, where a sanitizer sees any overrun).
#include <stdint.h>
#include <stddef.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "bbsdata/Records.h"

namespace {

[[noreturn]] void Broken(const char* field)
{
    std::fprintf(stderr, "records: %s unpacked wrong\n", field);
    std::abort();
}

uint32_t Le(const uint8_t* b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
    return v;
}

void Text(const char* field, const PString& got, const uint8_t* rec, size_t at, size_t room)
{
    size_t stored = rec[at];
    if (got.Len != (stored < room ? stored : room)) Broken(field);
    if (std::memcmp(got.Chars, rec + at + 1, got.Len) != 0) Broken(field);
}

void Int(const char* field, uint32_t got, const uint8_t* rec, size_t at, int bytes)
{
    uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    if ((got & mask) != Le(rec, at, bytes)) Broken(field);
}

void Date(const char* field, const StoredDate& got, const uint8_t* rec, size_t at)
{
    if (got.Year != rec[at] || got.Month != rec[at + 1] || got.Day != rec[at + 2]) Broken(field);
}

// A block of exactly `n` bytes holding the input's first bytes.
std::unique_ptr<uint8_t[]> Block(const uint8_t* data, size_t size, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]());
    std::memcpy(b.get(), data, size < n ? size : n);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<ConfigRecord> config(new ConfigRecord());
    std::memcpy(config->Raw, data, size < ConfigRecordSize ? size : ConfigRecordSize);
    UnpackConfig(*config);
    const uint8_t* raw = config->Raw;
    Text("SystemName", config->SystemName, raw, 0, 56);
    Int("NodeNumber", uint16_t(config->NodeNumber), raw, 57, 2);
    Int("NodeCount", uint16_t(config->NodeCount), raw, 59, 2);
    Int("Version", uint16_t(config->Version), raw, 61, 2);
    Text("DataPath", config->DataPath, raw, 155, 45);
    Text("ChatPath", config->ChatPath, raw, 201, 255);
    Int("CurrentUserRecord", uint32_t(config->CurrentUserRecord), raw, 616, 4);
    Text("LastFileArea", config->LastFileArea, raw, 629, 63);
    if (config->AnsiMode != (raw[693] != 0)) Broken("AnsiMode");
    if (config->ColorMode != (raw[694] != 0)) Broken("ColorMode");
    if (config->SysopAvailable != (raw[698] != 0)) Broken("SysopAvailable");
    Int("DelayMethod", config->DelayMethod, raw, 816, 1);

    std::unique_ptr<uint8_t[]> rec = Block(data, size, UserBufferSize);
    UserRecord user;
    UnpackUserRecord(rec.get(), user);
    const uint8_t* u = rec.get();
    Text("Name", user.Name, u, 17, 56);
    Date("FirstCallDate", user.FirstCallDate, u, 74);
    Date("LastCallDate", user.LastCallDate, u, 77);
    Int("Calls", uint32_t(user.Calls), u, 82, 4);
    Text("Location", user.Location, u, 86, 36);
    Text("Phone", user.Phone, u, 123, 64);
    Text("LastSubboard", user.LastSubboard, u, 188, 10);
    Int("PageLength", user.PageLength, u, 199, 1);
    Int("SubboardAccess", uint16_t(user.SubboardAccess), u, 206, 2);
    Int("FileAccess", uint16_t(user.FileAccess), u, 208, 2);
    Int("DailyTimeLimit", uint16_t(user.DailyTimeLimit), u, 211, 2);
    Int("SessionTimeLimit", uint16_t(user.SessionTimeLimit), u, 213, 2);
    Date("ExpirationDate", user.ExpirationDate, u, 215);
    Int("UploadBytes", uint32_t(user.UploadBytes), u, 220, 4);
    Int("DownloadBytes", uint32_t(user.DownloadBytes), u, 228, 4);

    std::unique_ptr<uint8_t[]> nrec = Block(data, size, NodeRecordSize);
    NodeRecord node;
    UnpackNodeRecord(nrec.get(), node);
    Int("TotalCalls", uint32_t(node.TotalCalls), nrec.get(), 0, 4);
    Int("Activity", node.Activity, nrec.get(), 111, 1);
    return 0;
}
