// mkbbs: writes a BBS directory (CONFIG.SL2, USER.SL2, NODES.SL2) from named
// values, for the end-to-end tests and the demo.
//
// The record layouts are kept in this tool's own table, independent of the
// door's readers, so that a wrong offset on either side shows up as a test
// failure instead of cancelling out.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NodeglassVersion.h"
#include "door/ActivityNames.h"
#include "platform/posix/PathMap.h"

namespace {

// The CONFIG record is built in memory at this full size, and --config-size pads or cuts it only
// afterwards. --inspect compares a file's size with it for equality, so one byte more or less
// fails the check.
const size_t ConfigRecordSize = 6858;
// The door refuses a CONFIG.SL2 of another size or of a Version below this,
// with this message.
const int LowestConfigVersion = 200;
const char* const VersionMismatchMessage = "Version mismatch -- Please run CONFIG program";
// Record n of NODES.SL2 begins at byte n * 128. Only record 0 gets values when the file is
// written; the rest is zero fill.
const size_t NodeRecordSize = 128;
// The last header field, Tail, starts at 8 and takes four bytes, which gives 12. USER.SL2 is never
// built shorter than this, because the header is copied into its first bytes at the end.
const size_t HeaderSize = 12;

// Config, User and Node0 are record layouts, and Header is a second layout inside USER.SL2, in
// front of the user records. --inspect also uses the Node0 layout to print the records after
// record 0.
enum class FileKind { Config, User, Header, Node0 };

// Numbers are stored low byte first. A Date is three bytes in the order year, month, day, and a
// String is a length byte followed by its text. Int16 and Word, or Int32 and Long32, take the same
// bytes and differ only in accepted range and in how they print.
enum class FieldType { Byte, Bool, Int16, Word, Int32, Long32, Date, String };

// One row of the layout table. Offset counts from the start of the field's own record, not of the
// file; for a String it is the place of the length byte, so the text begins at Offset + 1.
struct Field {
    FileKind File;
    const char* Name;
    uint32_t Offset;
    FieldType Type;
    // SystemName shows the sum: length byte at 0, text from 1 to 56, and the next field,
    // NodeNumber, at 57. Rows that are not strings carry 0 here.
    uint16_t Room;  // strings: characters that fit before the next field
};

// This table drives parsing, writing, the help list and --inspect, and its order is the order of
// printing. Names are matched exactly, case included. ReadSigned and Inspect look up rows such as
// Version, DataPath, NodeCount, RecordSize and DataOffset by name and use the result without a
// null test, so those rows must keep their names.
const Field Fields[] = {
    {FileKind::Config, "SystemName", 0, FieldType::String, 56},
    {FileKind::Config, "NodeNumber", 57, FieldType::Int16, 0},
    {FileKind::Config, "NodeCount", 59, FieldType::Int16, 0},
    {FileKind::Config, "Version", 61, FieldType::Int16, 0},
    {FileKind::Config, "DataPath", 155, FieldType::String, 45},
    {FileKind::Config, "ChatPath", 201, FieldType::String, 255},
    {FileKind::Config, "CurrentUserRecord", 616, FieldType::Int32, 0},
    {FileKind::Config, "LastFileArea", 629, FieldType::String, 63},
    {FileKind::Config, "AnsiMode", 693, FieldType::Bool, 0},
    {FileKind::Config, "ColorMode", 694, FieldType::Bool, 0},
    {FileKind::Config, "SysopAvailable", 698, FieldType::Bool, 0},
    {FileKind::Config, "DelayMethod", 816, FieldType::Byte, 0},

    {FileKind::User, "Name", 17, FieldType::String, 56},
    {FileKind::User, "FirstCallDate", 74, FieldType::Date, 0},
    {FileKind::User, "LastCallDate", 77, FieldType::Date, 0},
    {FileKind::User, "Calls", 82, FieldType::Int32, 0},
    {FileKind::User, "Location", 86, FieldType::String, 36},
    {FileKind::User, "Phone", 123, FieldType::String, 64},
    {FileKind::User, "LastSubboard", 188, FieldType::String, 10},
    {FileKind::User, "PageLength", 199, FieldType::Byte, 0},
    {FileKind::User, "SubboardAccess", 206, FieldType::Int16, 0},
    {FileKind::User, "FileAccess", 208, FieldType::Int16, 0},
    {FileKind::User, "DailyTimeLimit", 211, FieldType::Int16, 0},
    {FileKind::User, "SessionTimeLimit", 213, FieldType::Int16, 0},
    {FileKind::User, "ExpirationDate", 215, FieldType::Date, 0},
    {FileKind::User, "UploadBytes", 220, FieldType::Int32, 0},
    {FileKind::User, "DownloadBytes", 228, FieldType::Int32, 0},

    {FileKind::Header, "Word0", 0, FieldType::Word, 0},
    {FileKind::Header, "RecordSize", 2, FieldType::Word, 0},
    {FileKind::Header, "DataOffset", 4, FieldType::Int32, 0},
    {FileKind::Header, "Tail", 8, FieldType::Long32, 0},

    {FileKind::Node0, "TotalCalls", 0, FieldType::Int32, 0},
    {FileKind::Node0, "Activity", 111, FieldType::Byte, 0},
};

// One FILE.FIELD=VALUE argument, or one row of a default table. The value stays raw text here;
// Apply interprets it once it knows the field's type.
struct Assignment {
    FileKind File;
    std::string Field;
    bool IsLength;  // FIELD.len=N
    std::string Value;
};

// Defaults pass through Apply just like values from the command line, so a default that is too
// long or out of range would stop the tool. A field left out of this list would stay zero. The
// Version given here has to stay at or above LowestConfigVersion for the record to pass the
// version check.
const char* const DefaultConfig[][2] = {
    {"SystemName", "Harbour Lights BBS"}, {"NodeNumber", "1"},       {"NodeCount", "1"},
    {"Version", "225"},                   {"DataPath", ""},          {"ChatPath", ""},
    {"CurrentUserRecord", "1"},           {"LastFileArea", "Utilities"},
    {"AnsiMode", "true"},                 {"ColorMode", "true"},     {"SysopAvailable", "true"},
    {"DelayMethod", "2"},
};

// The base of each user record, not just the caller's. The other callers then get their own Name,
// Location, Phone and Calls, and share the dates, limits and byte counts given here.
const char* const DefaultUser[][2] = {
    {"Name", "Marta Quill"},        {"Location", "Bridgeport, CT"}, {"Phone", "203-555-0147"},
    {"Calls", "212"},               {"FirstCallDate", "94/3/14"},   {"LastCallDate", "95/6/2"},
    {"LastSubboard", "General"},    {"PageLength", "24"},           {"SubboardAccess", "50"},
    {"FileAccess", "40"},           {"DailyTimeLimit", "90"},       {"SessionTimeLimit", "60"},
    {"ExpirationDate", "96/12/31"}, {"UploadBytes", "1843200"},     {"DownloadBytes", "5326848"},
};

// With these values record 1 starts at byte 256, and three records end the file at 256 + 3 * 256 =
// 1024 bytes. Both numbers are read back from the built header to lay out the file, so changing
// them moves the records too.
const char* const DefaultHeader[][2] = {
    {"Word0", "0"}, {"RecordSize", "256"}, {"DataOffset", "256"}, {"Tail", "0"},
};

// These go into record 0 only. Activity is a code, which --inspect turns into text through
// ActivityName.
const char* const DefaultNode0[][2] = {
    {"TotalCalls", "4187"}, {"Activity", "52"},
};

// The other callers of the demo's user file, cycled through for records that
// are not the caller's.
struct OtherCaller {
    const char* Name;
    const char* Location;
    const char* Phone;
};
// Record n takes entry (n - 1) % 5, counted from 0. With the caller in record 1, record 2 gets the
// second entry and record 6 is the first to use entry 0. A new entry needs no other change, since
// the count is computed from the array.
const OtherCaller OtherCallers[] = {
    {"Ansel Pruitt", "Stamford, CT", "203-555-0112"},
    {"Dorrie Vance", "New Haven, CT", "203-555-0190"},
    {"Hugo Lindqvist", "Danbury, CT", "203-555-0163"},
    {"Perpetua Oakes", "Norwalk, CT", "203-555-0128"},
    {"Calloway Birch", "Milford, CT", "203-555-0175"},
};

// Every error ends the tool with exit code 2; nothing has been written then,
// since the files are built in memory first.
[[noreturn]] void Fail(const std::string& message)
{
    fprintf(stderr, "mkbbs: %s\n", message.c_str());
    exit(2);
}

// These words are both the FILE part accepted on the command line and the prefix in error
// messages, because ParseFileKind compares against them. Renaming one changes the syntax of the
// tool.
const char* FileName(FileKind kind)
{
    switch (kind) {
    case FileKind::Config: return "config";
    case FileKind::User: return "user";
    case FileKind::Header: return "header";
    case FileKind::Node0: return "node0";
    }
    return "?";
}

// Inverts FileName by trying each kind, so the two cannot drift apart; a new kind has to be added
// to this list as well. The match is case-sensitive, and `kind` is left untouched when the result
// is false.
bool ParseFileKind(const std::string& name, FileKind& kind)
{
    for (FileKind k : {FileKind::Config, FileKind::User, FileKind::Header, FileKind::Node0}) {
        if (name == FileName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

// The pointer goes into the constant table and stays valid for the whole run. Null means that this
// file has no such field, even if another file has one of that name.
const Field* FindField(FileKind file, const std::string& name)
{
    for (const Field& f : Fields) {
        if (f.File == file && name == f.Name) return &f;
    }
    return nullptr;
}

// Decimal, with an optional sign, or hexadecimal after 0x.
bool ParseInteger(const std::string& text, long long& value)
{
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // At least one character must follow 0x for the text to count as hexadecimal. A bare "0x"
    // therefore stays decimal and fails at the x.
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches a sign with nothing behind it, which would otherwise come out as 0.
    if (i >= text.size()) return false;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // The limit is tested after each digit, so the product stays below 2^40 * 16 + 16 and
        // cannot wrap around 64 bits. 2^40 lies above the largest range the callers ask for, and
        // it also makes the signed conversion and negation below exact.
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > (1ULL << 40)) return false;
    }
    // `value` is assigned only here, so after a false result the caller still has what it put
    // there.
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

// Both bounds are included. A bad value ends the program in Fail, so callers can narrow the result
// to a byte or a word without testing it again.
long long IntegerIn(const std::string& what, const std::string& text, long long low, long long high)
{
    long long value = 0;
    if (!ParseInteger(text, value)) Fail(what + ": not an integer: '" + text + "'");
    if (value < low || value > high) {
        Fail(what + ": " + text + " is out of range " + std::to_string(low) + ".." +
             std::to_string(high));
    }
    return value;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Three escapes: \e (ESC), \xNN (any byte) and \\ (one backslash). Every other
// backslash stays as it is, so that DOS paths such as D:\SL\DATA\ can be
// written plainly; only a path with \e or \x and two hex digits in it needs
// its backslash doubled.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // After the last character `next` is 0, which matches none of the escapes, so a backslash
        // at the end of a path is kept.
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c == '\\' && next == 'e') {
            out += '\x1b';
            ++i;
        } else if (c == '\\' && next == '\\') {
            out += '\\';
            ++i;
        } else if (c == '\\' && next == 'x' && i + 3 < text.size() &&
                   IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3])) {
            // Both digits were tested in the condition, so stoi has something to parse and does
            // not throw. \x41 becomes the one byte 0x41; skipping 3 here and 1 in the loop passes
            // all four characters. Without two hex digits the backslash and the x are copied as
            // they stand.
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes the low `bytes` bytes of the value, lowest first, whatever the byte order of the host:
// 256 in two bytes is 00 01. Nothing is checked here, so offset + bytes must lie inside the buffer
// and the value must already fit.
void PutLe(std::vector<uint8_t>& buf, uint32_t offset, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        buf[offset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The counterpart of PutLe. The result is zero-extended, so a caller that wants a signed 16-bit
// number has to cast through int16_t: the bytes FF FF give 65535 here and -1 after the cast.
uint32_t GetLe(const std::vector<uint8_t>& buf, uint32_t offset, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(buf[offset + static_cast<uint32_t>(i)]) << (8 * i);
    }
    return value;
}

// Both switches apply to the whole run, whatever their place on the command line, because no
// assignment is applied until all arguments have been read.
struct Options {
    bool AllowLong = false;
    bool AllowOddDates = false;
};

// Days in `month` of the year byte `year`, counted from 1900 (94 is 1994,
// 100 is 2000).
int DaysInMonth(int year, int month)
{
    // The month must be 1 to 12, since it indexes this table; both callers test it first. The full
    // leap year rule matters at the ends of centuries: year byte 100 is 2000 and February has 29
    // days, while year byte 0 is 1900 and has 28.
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = 1900 + year;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// A byte of a date: digits only, 0..255.
uint8_t DatePart(const std::string& what, const std::string& part, const std::string& date)
{
    // The digit test comes first because ParseInteger alone would also take a sign or a 0x prefix.
    // ParseInteger then guards against very long numbers, and the message shows the whole date
    // rather than just the part that failed.
    long long value = -1;
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        !ParseInteger(part, value) || value > 255) {
        Fail(what + ": a date is Y/M/D, three numbers 0..255, got '" + date + "'");
    }
    return static_cast<uint8_t>(value);
}

// Writes one named value into a record buffer.
void Apply(std::vector<uint8_t>& buf, const Assignment& a, const Options& options)
{
    // All values, defaults included, reach a record through this method. The buffer must already
    // be large enough for the field, because the fixed-size types are written without a bounds
    // test.
    const Field* f = FindField(a.File, a.Field);
    std::string what = std::string(FileName(a.File)) + "." + a.Field + (a.IsLength ? ".len" : "");
    if (f == nullptr) Fail("unknown field " + what + " (see mkbbs --help)");
    const std::string& v = a.Value;
    if (a.IsLength) {
        if (f->Type != FieldType::String) Fail(what + ": .len applies to strings only");
        // Only the length byte changes, so it can disagree with the text behind it. Setting it to
        // 3 after an 18-character name leaves all 18 characters in the record, with the last 15
        // outside the stated length.
        buf[f->Offset] = static_cast<uint8_t>(IntegerIn(what, v, 0, 255));
        return;
    }
    switch (f->Type) {
    case FieldType::Byte:
        buf[f->Offset] = static_cast<uint8_t>(IntegerIn(what, v, 0, 255));
        break;
    case FieldType::Bool: {
        // A boolean byte is true when it is not 0; a byte value writes any of them.
        long long byte = 0;
        if (v == "true") buf[f->Offset] = 1;
        else if (v == "false") buf[f->Offset] = 0;
        else if (ParseInteger(v, byte) && byte >= 0 && byte <= 255) buf[f->Offset] = static_cast<uint8_t>(byte);
        else Fail(what + ": a boolean is true, false or a byte value 0..255, got '" + v + "'");
        break;
    }
    case FieldType::Int16:
        // The range is tested while the number is still signed. The cast then gives the two's
        // complement pattern: -1 becomes FFFFFFFF, of which PutLe stores the low two bytes, FF FF.
        PutLe(buf, f->Offset, static_cast<uint32_t>(IntegerIn(what, v, -32768, 32767)), 2);
        break;
    case FieldType::Word:
        PutLe(buf, f->Offset, static_cast<uint32_t>(IntegerIn(what, v, 0, 65535)), 2);
        break;
    case FieldType::Int32:
        PutLe(buf, f->Offset,
              static_cast<uint32_t>(IntegerIn(what, v, -2147483648LL, 2147483647LL)), 4);
        break;
    case FieldType::Long32:
        // Parsed as a 64-bit integer, so values above 2147483647 are accepted here, up to the full
        // unsigned range.
        PutLe(buf, f->Offset, static_cast<uint32_t>(IntegerIn(what, v, 0, 4294967295LL)), 4);
        break;
    case FieldType::Date: {
        size_t s1 = v.find('/');
        // If there is no first slash, "not found" is passed on instead of searching again, since
        // s1 + 1 would wrap to 0.
        size_t s2 = s1 == std::string::npos ? s1 : v.find('/', s1 + 1);
        // Exactly two slashes are required. For 94/3/14 they are at 2 and 4, which gives the parts
        // 94, 3 and 14. An empty part, as in 94//14, gets past this test and is refused by
        // DatePart.
        if (s2 == std::string::npos || v.find('/', s2 + 1) != std::string::npos) {
            Fail(what + ": a date is Y/M/D, got '" + v + "'");
        }
        const uint8_t year = DatePart(what, v.substr(0, s1), v);
        const uint8_t month = DatePart(what, v.substr(s1 + 1, s2 - s1 - 1), v);
        const uint8_t day = DatePart(what, v.substr(s2 + 1), v);
        // 0/0/0 is the date the BBS stores for none.
        const bool none = year == 0 && month == 0 && day == 0;
        // The month is tested before DaysInMonth is called, because that method indexes a table
        // with it. 95/2/29 is refused, since February 1995 has 28 days. With --allow-odd-dates the
        // three parts must still fit in a byte each.
        if (!none && !options.AllowOddDates) {
            if (month < 1 || month > 12) {
                Fail(what + ": month " + std::to_string(month) + " in '" + v +
                     "' is not 1..12 (--allow-odd-dates writes it anyway)");
            }
            const int days = DaysInMonth(year, month);
            if (day < 1 || day > days) {
                Fail(what + ": day " + std::to_string(day) + " in '" + v + "' is not 1.." +
                     std::to_string(days) + " for month " + std::to_string(month) + " of " +
                     std::to_string(1900 + year) + " (--allow-odd-dates writes it anyway)");
            }
        }
        buf[f->Offset] = year;
        buf[f->Offset + 1] = month;
        buf[f->Offset + 2] = day;
        break;
    }
    case FieldType::String: {
        std::string text = Unescape(v);
        // The stored length is a single byte, so not even --allow-long gets past 255. The size is
        // taken after the escapes are resolved, so \x1B counts as one character.
        if (text.size() > 255) Fail(what + ": longer than 255 characters");
        if (text.size() > f->Room && !options.AllowLong) {
            Fail(what + ": " + std::to_string(text.size()) + " characters, the field holds " +
                 std::to_string(f->Room) + " (--allow-long writes it anyway)");
        }
        // --allow-long lifts the limit of the field but not that of the buffer. With the present
        // table the furthest possible text in a user record ends at 188 + 1 + 255 = 444, inside
        // the 512-byte build buffer, so this test matters when fields are added or buffers shrink.
        if (f->Offset + 1 + text.size() > buf.size()) {
            Fail(what + ": the text runs past the end of the record");
        }
        // The field's room is cleared first, so a shorter text leaves zeros
        // behind it; a long text overwrites whatever follows, as a corrupt
        // file would.
        size_t clear = f->Room;
        // Keeps the clearing inside the buffer when a field's room would reach past its end. The
        // test above guarantees at least Offset + 1 bytes, so the subtraction cannot wrap.
        if (f->Offset + 1 + clear > buf.size()) clear = buf.size() - f->Offset - 1;
        // Needed because a default has usually been written first. Replacing the 18-character
        // default SystemName by a single letter would otherwise leave the other 17 characters in
        // the record behind the new text.
        memset(&buf[f->Offset + 1], 0, clear);
        buf[f->Offset] = static_cast<uint8_t>(text.size());
        memcpy(&buf[f->Offset + 1], text.data(), text.size());
        break;
    }
    }
}

// Has to run before ApplyAssignments on the same buffer, since each later write replaces the
// earlier one. `defaults` points to rows of a name and a value, and `count` is the number of rows.
void ApplyDefaults(std::vector<uint8_t>& buf, FileKind file, const char* const (*defaults)[2],
                   size_t count, const Options& options)
{
    for (size_t i = 0; i < count; ++i) {
        Apply(buf, Assignment{file, defaults[i][0], false, defaults[i][1]}, options);
    }
}

void ApplyAssignments(std::vector<uint8_t>& buf, FileKind file,
                      const std::vector<Assignment>& assignments, const Options& options)
{
    // Texts first, then the length overrides, so that FIELD.len wins whatever
    // the order on the command line.
    for (int pass = 0; pass < 2; ++pass) {
        // Within a pass the order of the command line holds, so of two values for one field the
        // last wins. The order also counts with --allow-long: an overlong text overwrites the
        // fields behind it, and a later assignment to one of those puts its value back.
        for (const Assignment& a : assignments) {
            if (a.File == file && a.IsLength == (pass == 1)) Apply(buf, a, options);
        }
    }
}

int32_t ReadSigned(const std::vector<uint8_t>& buf, FileKind file, const char* name)
{
    // Reads the number back from the record instead of the argument text, so that the default, any
    // override and damage by an overlong text before it are all taken into account. The name must
    // exist in the table and belong to a two-byte or four-byte integer field.
    const Field* f = FindField(file, name);
    if (f->Type == FieldType::Int16) {
        return static_cast<int16_t>(static_cast<uint16_t>(GetLe(buf, f->Offset, 2)));
    }
    // A Word is not sign-extended, so a RecordSize of 65535 comes back as 65535, not as -1.
    if (f->Type == FieldType::Word) return static_cast<int32_t>(GetLe(buf, f->Offset, 2));
    return static_cast<int32_t>(GetLe(buf, f->Offset, 4));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Opening in this mode empties an existing file at once, so a write that fails later leaves it
    // truncated.
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) Fail(path + ": " + strerror(errno));
    // An empty buffer skips fwrite, whose data pointer may then be null, and still counts as
    // success: --config-size 0 gives a file of 0 bytes.
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that it runs even after a short write. Its result
    // counts too, because buffered data may reach the disk, and fail to, only at that moment.
    ok = (fclose(f) == 0) && ok;
    if (!ok) Fail(path + ": write failed");
}

void MakeDirectories(const std::string& dir)
{
    // Creates each leading part in turn: for /tmp/a these are /tmp and /tmp/a. Starting at 1 keeps
    // the slash of an absolute path from giving an empty name. Parts that already exist are
    // accepted.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                Fail(part + ": " + strerror(errno));
            }
        }
    }
    struct stat st;
    // mkdir also reports EEXIST when the name belongs to a plain file, so the final path has to be
    // checked for being a directory.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Fail(dir + ": not a directory");
}

// The BBS files that `dir` already holds, named as they stand there (their
// names are matched without regard to case, as the door matches them).
std::vector<std::string> ExistingBbsFiles(const std::string& dir)
{
    // CHAT.SL2 is in the list although the tool does not write it: its presence alone is enough to
    // mark a directory as a BBS in use.
    static const char* const Names[] = {"CONFIG.SL2", "USER.SL2", "NODES.SL2", "CHAT.SL2"};
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    // A directory that does not exist yet holds no BBS files, so an empty list lets it through;
    // Run creates it afterwards.
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
        for (const char* name : Names) {
            if (strcasecmp(e->d_name, name) == 0) found.push_back(e->d_name);
        }
    }
    closedir(d);
    // readdir returns entries in no fixed order. Sorting makes the error message the same from one
    // run to the next.
    std::sort(found.begin(), found.end());
    return found;
}

void PrintHelp()
{
    // This text is the format string of printf, so a percent sign added to it must be doubled. The
    // options are listed by hand, while the fields below it come from the table and follow it by
    // themselves.
    printf(
        "usage: mkbbs DIR [--force] [--no-config] [--no-user] [--no-nodes]\n"
        "             [--config-size N] [--users N] [--node-records N] [--nodes-bytes N]\n"
        "             [--allow-long] [--allow-odd-dates] [FILE.FIELD=VALUE ...]\n"
        "       mkbbs --inspect DIR [--user N]\n"
        "       mkbbs --version\n"
        "\n"
        "Writes CONFIG.SL2, USER.SL2 and NODES.SL2 of a demo BBS into DIR (created if\n"
        "needed). Every field has a default; FILE.FIELD=VALUE changes one. A DIR that\n"
        "already holds BBS files (CONFIG.SL2, USER.SL2, NODES.SL2, CHAT.SL2, in any\n"
        "case) is refused unless --force is given.\n"
        "\n"
        "--inspect prints every field of an existing BBS as the door started in DIR\n"
        "finds it (CONFIG.SL2 there or in ZARED, USER.SL2 and NODES.SL2 in its\n"
        "DataPath, DOS paths mapped through NODEGLASS_DRIVE_X): the DOS and host path\n"
        "of each file, the CONFIG.SL2 record, the USER.SL2 header, the caller's user\n"
        "record (or record N) and every node record, each field with its offset in\n"
        "its record. It applies the door's checks of CONFIG.SL2 (exactly 6858 bytes,\n"
        "Version at least 200) and says which one fails. Exit code 1 when a file\n"
        "cannot be read or the door would refuse CONFIG.SL2.\n"
        "\n"
        "FILE is config (CONFIG.SL2), user (the caller's record of USER.SL2, the one\n"
        "numbered config.CurrentUserRecord), header (the 12-byte header of USER.SL2)\n"
        "or node0 (record 0 of NODES.SL2).\n"
        "\n"
        "VALUE: integers in decimal (or 0x hex); booleans true, false or a byte value\n"
        "0..255; dates Y/M/D as the three stored bytes (94/12/31, the year counted\n"
        "from 1900), a calendar date or 0/0/0 for none (--allow-odd-dates writes any\n"
        "three bytes, such as 255/255/255); strings as given, with the\n"
        "escapes \\e (ESC), \\xNN (a byte) and \\\\ (a backslash); any other backslash\n"
        "stays as it is (D:\\SL\\DATA\\). FIELD.len=N sets a string's stored\n"
        "length byte (the bytes after the text stay as they are). A string longer\n"
        "than its room is refused unless --allow-long is given; it then overwrites\n"
        "the fields after it.\n"
        "\n"
        "  --no-config, --no-user, --no-nodes  do not write that file\n"
        "  --config-size N   CONFIG.SL2 padded with zeros or cut to N bytes (6858)\n"
        "  --users N         records in USER.SL2 (3); the others are made-up callers\n"
        "  --node-records N  records in NODES.SL2 (config.NodeCount + 1, at least 1)\n"
        "  --nodes-bytes N   NODES.SL2 of exactly N bytes, zero filled after record 0\n"
        "\n"
        "USER.SL2 holds the header, zeros up to header.DataOffset and then the\n"
        "records of header.RecordSize bytes; a field beyond RecordSize is cut off.\n"
        "\n"
        "Fields (offset, type):\n");
    for (const Field& f : Fields) {
        const char* type = "";
        switch (f.Type) {
        case FieldType::Byte: type = "byte"; break;
        case FieldType::Bool: type = "boolean"; break;
        case FieldType::Int16: type = "16-bit signed"; break;
        case FieldType::Word: type = "16-bit unsigned"; break;
        case FieldType::Int32: type = "32-bit signed"; break;
        case FieldType::Long32: type = "32-bit unsigned"; break;
        case FieldType::Date: type = "date"; break;
        case FieldType::String: type = "string"; break;
        }
        const std::string name = std::string(FileName(f.File)) + "." + f.Name;
        if (f.Type == FieldType::String) {
            printf("  %-24s %5u  %s, room %u\n", name.c_str(), f.Offset, type, f.Room);
        } else {
            printf("  %-24s %5u  %s\n", name.c_str(), f.Offset, type);
        }
    }
}

// ------------------------------------------------------------ inspecting

// One BBS file as the door would reach it: the DOS path it opens, the host
// path that maps to, and its bytes.
struct BbsFile {
    // The caller fills in Dos and leaves the rest empty; ReadBbsFile sets the other members.
    // Whether the file was read is told by Problem and not by Bytes, since a file of 0 bytes has
    // neither a problem nor content.
    std::string Dos;
    std::string Host;     // empty when the DOS path maps to nothing
    std::string Problem;  // why it cannot be read; empty when it was read
    std::string Warning;  // read, but the door could not open it
    std::vector<uint8_t> Bytes;
};

// Returns true exactly when it leaves Problem empty, for an entry that came in without one. A
// Warning does not change the result.
bool ReadBbsFile(BbsFile& f)
{
    char host[4096];
    if (!MapDosPath(f.Dos.c_str(), host, sizeof host)) {
        // Tells a drive without a setting apart from other paths that cannot be mapped, so that
        // the message can name the setting to add.
        const char letter = f.Dos.size() >= 2 && f.Dos[1] == ':' ? f.Dos[0] : 0;
        if (letter != 0 && DriveDirectory(letter) == nullptr) {
            f.Problem = std::string("drive ") + static_cast<char>(toupper(letter)) +
                        ": has no setting NODEGLASS_DRIVE_" + static_cast<char>(toupper(letter));
        } else {
            f.Problem = "maps to no host path";
        }
        return false;
    }
    f.Host = host;
    // The absolute form is for display only; the calls below go on using the mapped path. It is
    // right because Inspect has already changed into the BBS directory.
    if (host[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) f.Host = std::string(cwd) + "/" + host;
    }
    struct stat st;
    if (stat(host, &st) != 0) {
        f.Problem = strerror(errno);
        return false;
    }
    // Opening a directory for reading can succeed on POSIX systems, and opening a pipe can block,
    // so both are turned away before fopen.
    if (!S_ISREG(st.st_mode)) {
        f.Problem = "not a plain file";
        return false;
    }
    FILE* in = fopen(host, "rb");
    if (in == nullptr) {
        f.Problem = strerror(errno);
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) f.Bytes.insert(f.Bytes.end(), chunk, chunk + n);
    // The error flag has to be taken before fclose, after which the stream may no longer be used.
    // fread returns 0 both at the end of the file and on an error, and only this flag tells them
    // apart.
    const bool failed = ferror(in) != 0;
    fclose(in);
    if (failed) {
        f.Problem = "read failed";
        return false;
    }
    // The door opens every BBS file for reading and writing.
    if (access(host, R_OK | W_OK) != 0) {
        // Lack of write permission is reported without failing the read, so the content is still
        // printed and the exit code does not change because of it.
        f.Warning = std::string("the door opens it for reading and writing: ") + strerror(errno);
    }
    return true;
}

void PrintFileLine(const char* name, const BbsFile& f)
{
    printf("%s: DOS path %s", name, f.Dos.c_str());
    if (!f.Host.empty()) printf(", host path %s", f.Host.c_str());
    if (f.Problem.empty()) printf(", %zu bytes\n", f.Bytes.size());
    else printf(": %s\n", f.Problem.c_str());
    if (!f.Warning.empty()) printf("  warning: %s\n", f.Warning.c_str());
}

const char* TypeName(const Field& f)
{
    switch (f.Type) {
    case FieldType::Byte: return "byte";
    case FieldType::Bool: return "boolean";
    case FieldType::Int16: return "16-bit signed";
    case FieldType::Word: return "16-bit unsigned";
    case FieldType::Int32: return "32-bit signed";
    case FieldType::Long32: return "32-bit unsigned";
    case FieldType::Date: return "date";
    case FieldType::String: return "string";
    }
    return "?";
}

// The number of bytes that must be present before FieldValue decodes a field. For a string this is
// the length byte alone, so a text cut off by the end of the record is still shown in part.
uint32_t FieldSize(const Field& f)
{
    switch (f.Type) {
    case FieldType::Byte:
    case FieldType::Bool: return 1;
    case FieldType::Int16:
    case FieldType::Word: return 2;
    case FieldType::Int32:
    case FieldType::Long32: return 4;
    case FieldType::Date: return 3;
    case FieldType::String: return 1;  // the length byte; the text is bounded apart
    }
    return 1;
}

// A stored text in the escapes mkbbs reads: \e for ESC, \xNN for the other
// controls and for bytes from 127 up.
std::string Escaped(const uint8_t* text, size_t len)
{
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t c = text[i];
        char hex[8];
        // ESC is tested first because it is also below 32 and would otherwise come out as \x1B.
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 32 || c >= 127) {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The value of `f` in `record`, of which the first `end` bytes are there.
std::string FieldValue(const Field& f, const std::vector<uint8_t>& record, size_t end)
{
    // `end` can be less than the size of the buffer, whose remainder is zero fill. In a CONFIG.SL2
    // of 60 bytes NodeNumber ends at 59 and is shown, while NodeCount would end at 61 and is
    // reported as missing instead of as a number made partly from fill.
    if (f.Offset + FieldSize(f) > end) {
        return "(not in the record, which ends at offset " + std::to_string(end) + ")";
    }
    const uint32_t at = f.Offset;
    char text[96];
    switch (f.Type) {
    case FieldType::Byte:
        if (f.File == FileKind::Node0 && strcmp(f.Name, "Activity") == 0) {
            // As the screen names it ("Current Status", from record 0).
            PString name;
            ActivityName(record[at], name);
            return std::to_string(record[at]) + " (\"" +
                   Escaped(name.Chars, name.Len) + "\")";
        }
        return std::to_string(record[at]);
    case FieldType::Bool:
        return std::string(record[at] != 0 ? "true" : "false") + " (" + std::to_string(record[at]) + ")";
    case FieldType::Int16: return std::to_string(static_cast<int16_t>(GetLe(record, at, 2)));
    case FieldType::Word: return std::to_string(GetLe(record, at, 2));
    case FieldType::Int32: return std::to_string(static_cast<int32_t>(GetLe(record, at, 4)));
    case FieldType::Long32: return std::to_string(GetLe(record, at, 4));
    case FieldType::Date: {
        // The month is tested before DaysInMonth is called, since && stops at the first false
        // part. A date that fails is still printed, with a note: 94/3/14 gives "94/3/14, shown
        // 3/14/94".
        const int y = record[at], m = record[at + 1], d = record[at + 2];
        const bool calendar = (y == 0 && m == 0 && d == 0) ||
                              (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m));
        snprintf(text, sizeof text, "%d/%d/%d, shown %d/%d/%d%s", y, m, d, m, d, y,
                 calendar ? "" : " (not a calendar date)");
        return text;
    }
    case FieldType::String: {
        const size_t len = record[at];
        size_t shown = len;
        // The length byte comes from the file and may promise more than is there. The test at the
        // top guarantees that the length byte itself lies before `end`, so the subtraction cannot
        // wrap.
        if (at + 1 + shown > end) shown = end - at - 1;
        std::string v = "\"" + Escaped(&record[at + 1], shown) + "\" (length " + std::to_string(len);
        // A text that runs past the record is reported as cut even if it also exceeds its room;
        // only one of the two notes is given.
        if (shown < len) v += ", cut at the record's end";
        else if (len > f.Room) v += ", more than its room of " + std::to_string(f.Room);
        return v + ")";
    }
    }
    return "?";
}

// `end` is the number of bytes that really came from the file. Fields beyond it keep their line in
// the list, with a note in place of a value.
void PrintFields(FileKind kind, const std::vector<uint8_t>& record, size_t end)
{
    printf("  %6s  %-18s %-20s %s\n", "offset", "field", "type", "value");
    for (const Field& f : Fields) {
        if (f.File != kind) continue;
        std::string type = TypeName(f);
        if (f.Type == FieldType::String) type += ", room " + std::to_string(f.Room);
        printf("  %6u  %-18s %-20s %s\n", f.Offset, f.Name, type.c_str(),
               FieldValue(f, record, end).c_str());
    }
}

// A copy of `bytes` from `from`, `count` long, zero-filled past the end.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, long long from, size_t count)
{
    std::vector<uint8_t> out(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // Positions before the start or past the end of the file leave the zero in place. A short
        // file thus gives a buffer of full size that can be decoded by offset, and the caller
        // passes the true length on separately.
        const long long at = from + static_cast<long long>(i);
        if (at >= 0 && at < static_cast<long long>(bytes.size())) out[i] = bytes[static_cast<size_t>(at)];
    }
    return out;
}

// A directory text as the door uses it: a backslash appended unless it is
// empty or ends in one or in a colon.
std::string WithBackslash(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

// The door's two checks of CONFIG.SL2, in its order: the size that its
// search reports, before the file is opened, then the record's Version once
// it is read. Prints each with the value found and the one wanted, and the
// door's own message when one fails; false when the door would refuse it.
bool ConfigPassesChecks(size_t size, const std::vector<uint8_t>& record)
{
    const bool sizeOk = size == ConfigRecordSize;
    printf("  size check: %zu bytes, the door wants exactly %zu: %s\n", size, ConfigRecordSize,
           sizeOk ? "passed" : "FAILED");
    const Field* versionField = FindField(FileKind::Config, "Version");
    // Version occupies bytes 61 and 62, so the file needs at least 63 bytes. The record handed in
    // is zero-filled to full size, and without this test a shorter file would be reported as
    // having Version 0.
    const bool versionThere = size >= versionField->Offset + 2;
    const int version = static_cast<int16_t>(GetLe(record, versionField->Offset, 2));
    const bool versionOk = versionThere && version >= LowestConfigVersion;
    if (!versionThere) {
        printf("  version check: the file ends before Version (offset %u), the door wants at least %d\n",
               versionField->Offset, LowestConfigVersion);
    } else if (!sizeOk) {
        printf("  version check: not reached, the door stops at the size check (Version %d, at least %d wanted)\n",
               version, LowestConfigVersion);
    } else {
        printf("  version check: Version %d, the door wants at least %d: %s\n", version, LowestConfigVersion,
               versionOk ? "passed" : "FAILED");
    }
    if (sizeOk && versionOk) return true;
    // If the size was right, only the version can have failed here; a wrong size is named first
    // because the door stops there.
    printf("  the door refuses this CONFIG.SL2 (%s check): it shows \"%s\" and ends with exit code 1\n",
           sizeOk ? "version" : "size", VersionMismatchMessage);
    return false;
}

// mkbbs --inspect DIR [--user N]: what the door started in DIR reads, field
// by field. Exit code 0 when every file was read, 1 when one was not.
int Inspect(int argc, char** argv)
{
    std::string dir;
    long long userNumber = 0;  // 0: the caller's record, config.CurrentUserRecord
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // Both --user N and --user=N are taken. Numbers start at 1, which leaves 0 free to mean
        // that none was given.
        if (arg == "--user" && i + 1 < argc) userNumber = IntegerIn("--user", argv[++i], 1, 2147483647LL);
        else if (arg.rfind("--user=", 0) == 0) userNumber = IntegerIn("--user", arg.substr(7), 1, 2147483647LL);
        else if (arg.rfind("--", 0) != 0 && dir.empty()) dir = arg;
        else Fail("usage: mkbbs --inspect DIR [--user N]");
    }
    if (dir.empty()) Fail("usage: mkbbs --inspect DIR [--user N]");
    // The door runs with the BBS directory as its current directory.
    if (chdir(dir.c_str()) != 0) Fail(dir + ": " + strerror(errno));
    int result = 0;

    // CONFIG.SL2: in the current directory, else in the ZARED directory.
    std::string bbsDir;
    BbsFile config{"CONFIG.SL2", "", "", "", {}};
    if (!ReadBbsFile(config)) {
        const char* zared = getenv("ZARED");
        if (zared != nullptr && *zared != 0) {
            // Only the first 60 characters of ZARED are used. bbsDir stays empty when CONFIG.SL2
            // was found in the current directory, and the later search for NODES.SL2 relies on
            // that.
            bbsDir = WithBackslash(std::string(zared).substr(0, 60));
            BbsFile other{bbsDir + "CONFIG.SL2", "", "", "", {}};
            printf("CONFIG.SL2: not in %s (%s); ZARED=%s\n", dir.c_str(), config.Problem.c_str(), zared);
            ReadBbsFile(other);
            // The second place replaces the first even if it fails too, so the line below reports
            // the last place tried; the first failure has been printed just above.
            config = other;
        }
    }
    PrintFileLine("CONFIG.SL2", config);
    // Without CONFIG.SL2 there is no DataPath, so the other two files cannot be located. A file
    // that was read but fails the checks sets the exit code to 1 and is still printed in full.
    if (!config.Problem.empty()) return 1;
    const std::vector<uint8_t> configRecord = Slice(config.Bytes, 0, ConfigRecordSize);
    if (!ConfigPassesChecks(config.Bytes.size(), configRecord)) result = 1;
    PrintFields(FileKind::Config, configRecord, std::min(config.Bytes.size(), ConfigRecordSize));
    const Field* dataPathField = FindField(FileKind::Config, "DataPath");
    // Takes as many characters as the length byte says, even more than the field's room. At most
    // the text ends at 155 + 1 + 255 = 411, well inside the record buffer.
    const std::string dataPath(reinterpret_cast<const char*>(&configRecord[dataPathField->Offset + 1]),
                               configRecord[dataPathField->Offset]);
    const int32_t caller = ReadSigned(configRecord, FileKind::Config, "CurrentUserRecord");
    const int32_t nodeNumber = ReadSigned(configRecord, FileKind::Config, "NodeNumber");

    // USER.SL2: the header and one record.
    printf("\n");
    // DataPath is joined to the file name as it stands, without a separator being added, so it has
    // to end in one of its own to name a directory.
    BbsFile user{dataPath + "USER.SL2", "", "", "", {}};
    ReadBbsFile(user);
    PrintFileLine("USER.SL2", user);
    if (!user.Problem.empty()) {
        result = 1;
    } else {
        printf("  header\n");
        const std::vector<uint8_t> header = Slice(user.Bytes, 0, HeaderSize);
        PrintFields(FileKind::Header, header, std::min(user.Bytes.size(), HeaderSize));
        const long long recordSize = ReadSigned(header, FileKind::Header, "RecordSize");
        const long long dataOffset = ReadSigned(header, FileKind::Header, "DataOffset");
        const long long number = userNumber != 0 ? userNumber : caller;
        // Counts whole records only and avoids a division by a RecordSize of 0. The default file
        // gives (1024 - 256) / 256 = 3.
        const long long records =
            recordSize > 0 && static_cast<long long>(user.Bytes.size()) > dataOffset
                ? (static_cast<long long>(user.Bytes.size()) - dataOffset) / recordSize
                : 0;
        printf("  %lld records of %lld bytes from byte %lld\n", records, recordSize, dataOffset);
        // Records are numbered from 1. With the default header, record 2 covers bytes 512 to 767.
        const long long position = dataOffset + (number - 1) * recordSize;
        printf("  record %lld%s, bytes %lld to %lld of the file\n", number,
               userNumber != 0 ? "" : " (config.CurrentUserRecord, the caller's)", position,
               position + recordSize - 1);
        if (recordSize <= 0 || number < 1 || number > records) {
            printf("  not in the file: it holds records 1 to %lld\n", records);
            result = 1;
        } else {
            // The door reads at most 256 bytes of a record.
            const size_t used = static_cast<size_t>(std::min(recordSize, 256LL));
            PrintFields(FileKind::User, Slice(user.Bytes, position, used), used);
        }
    }

    // NODES.SL2: in the data directory, else in the BBS directory.
    printf("\n");
    BbsFile nodes{dataPath + "NODES.SL2", "", "", "", {}};
    if (!ReadBbsFile(nodes)) {
        BbsFile second{bbsDir + "NODES.SL2", "", "", "", {}};
        // When both places give the same path, the second attempt is skipped and the failure is
        // printed once. Otherwise the first failure gets its own line before the second place is
        // read.
        if (second.Dos != nodes.Dos) {
            PrintFileLine("NODES.SL2", nodes);
            ReadBbsFile(second);
            nodes = second;
        }
    }
    PrintFileLine("NODES.SL2", nodes);
    if (!nodes.Problem.empty()) {
        result = 1;
    } else {
        // Rounded down to whole records; the bytes left over are reported after the list.
        const size_t count = nodes.Bytes.size() / NodeRecordSize;
        for (size_t n = 0; n < count; ++n) {
            printf("  record %zu at byte %zu%s\n", n, n * NodeRecordSize,
                   n == 0 ? " (the system's)" : static_cast<long long>(n) == nodeNumber ? " (this node's)" : "");
            PrintFields(FileKind::Node0, Slice(nodes.Bytes, static_cast<long long>(n * NodeRecordSize),
                                               NodeRecordSize), NodeRecordSize);
        }
        if (nodes.Bytes.size() % NodeRecordSize != 0) {
            printf("  and %zu bytes of a record cut short\n", nodes.Bytes.size() % NodeRecordSize);
        }
        const int32_t nodeCount = ReadSigned(configRecord, FileKind::Config, "NodeCount");
        // Record 0 belongs to the system, so NodeCount nodes need NodeCount + 1 records: three
        // nodes take four records, or 512 bytes.
        if (static_cast<long long>(count) < static_cast<long long>(nodeCount) + 1) {
            printf("  the door adds zero records up to record %d (config.NodeCount)\n", nodeCount);
        }
    }
    return result;
}

long long SizeArgument(const std::string& option, const std::string& value)
{
    // The limit of 2^30 also keeps the later products in range: 2^30 users of 65535 bytes each
    // stay below 2^47, so the total can be computed first and compared with 1 GiB afterwards.
    return IntegerIn(option, value, 0, 1LL << 30);
}

int Run(int argc, char** argv)
{
    Options options;
    std::string dir;
    bool force = false;
    bool writeConfig = true, writeUser = true, writeNodes = true;
    // -1 means not given, which differs from 0: --config-size 0 asks for an empty file.
    long long configSize = -1, users = 3, nodeRecords = -1, nodesBytes = -1;
    std::vector<Assignment> assignments;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        // The version the door, NGCHECK.COM and the release carry.
        if (arg == "--version") {
            printf("Nodeglass version %s\n", NODEGLASS_VERSION);
            return 0;
        }
        // Hands everything after --inspect to the other mode and takes its exit code.
        if (arg == "--inspect") return Inspect(argc - i - 1, argv + i + 1);
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg, value;
            size_t eq = arg.find('=');
            bool hasValue = eq != std::string::npos;
            if (hasValue) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            // Takes the value after the equals sign or else the next argument, moving `i` past it.
            // It may be called only once an option that needs a value has been recognised, since
            // it would otherwise swallow the argument that follows.
            auto takeValue = [&]() {
                if (!hasValue) {
                    if (i + 1 >= argc) Fail(name + " needs a value");
                    value = argv[++i];
                }
                return SizeArgument(name, value);
            };
            // The options without a value insist on having none, so --no-config=1 is refused as
            // unknown instead of being taken as a plain --no-config.
            if (name == "--no-config" && !hasValue) writeConfig = false;
            else if (name == "--no-user" && !hasValue) writeUser = false;
            else if (name == "--no-nodes" && !hasValue) writeNodes = false;
            else if (name == "--allow-long" && !hasValue) options.AllowLong = true;
            else if (name == "--allow-odd-dates" && !hasValue) options.AllowOddDates = true;
            else if (name == "--force" && !hasValue) force = true;
            else if (name == "--config-size") configSize = takeValue();
            else if (name == "--users") users = takeValue();
            else if (name == "--node-records") nodeRecords = takeValue();
            else if (name == "--nodes-bytes") nodesBytes = takeValue();
            else Fail("unknown option " + arg);
            continue;
        }
        // Splits at the first equals sign, so the value may contain more of them. An argument
        // without one is the directory.
        size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            if (!dir.empty()) Fail("one directory only, and '" + arg + "' is not FILE.FIELD=VALUE");
            dir = arg;
            continue;
        }
        std::string key = arg.substr(0, eq);
        size_t dot = key.find('.');
        FileKind file;
        if (dot == std::string::npos || !ParseFileKind(key.substr(0, dot), file)) {
            Fail("'" + key + "': FILE is one of config, user, header, node0");
        }
        std::string field = key.substr(dot + 1);
        bool isLength = false;
        // The file name ended at the first dot, so config.SystemName.len arrives here as
        // SystemName.len and is reduced to SystemName with the length mark set.
        if (field.size() > 4 && field.compare(field.size() - 4, 4, ".len") == 0) {
            isLength = true;
            field.resize(field.size() - 4);
        }
        // Apply would find this out too, but here the message appears before any record is built
        // and shows the key as it was typed.
        if (FindField(file, field) == nullptr) Fail("unknown field " + key + " (see mkbbs --help)");
        assignments.push_back(Assignment{file, field, isLength, arg.substr(eq + 1)});
    }
    if (dir.empty()) Fail("no directory given (mkbbs --help)");

    // CONFIG.SL2
    std::vector<uint8_t> config(ConfigRecordSize, 0);
    ApplyDefaults(config, FileKind::Config, DefaultConfig,
                  sizeof DefaultConfig / sizeof DefaultConfig[0], options);
    ApplyAssignments(config, FileKind::Config, assignments, options);
    // Both numbers must be read before the resize below: --config-size 100 keeps NodeCount at 59
    // but cuts off CurrentUserRecord at 616, and USER.SL2 still has to be built around that
    // record.
    const int32_t nodeCount = ReadSigned(config, FileKind::Config, "NodeCount");
    const int32_t caller = ReadSigned(config, FileKind::Config, "CurrentUserRecord");
    if (configSize >= 0) config.resize(static_cast<size_t>(configSize), 0);

    // USER.SL2: the header, then the records.
    std::vector<uint8_t> header(HeaderSize, 0);
    ApplyDefaults(header, FileKind::Header, DefaultHeader,
                  sizeof DefaultHeader / sizeof DefaultHeader[0], options);
    ApplyAssignments(header, FileKind::Header, assignments, options);
    const long long recordSize = ReadSigned(header, FileKind::Header, "RecordSize");
    const long long dataOffset = ReadSigned(header, FileKind::Header, "DataOffset");

    long long userBytes = dataOffset + users * recordSize;
    // Leaves room for the header even with no users or a small DataOffset, since 12 bytes are
    // copied to the start of the buffer in any case.
    if (userBytes < static_cast<long long>(HeaderSize)) userBytes = HeaderSize;
    if (userBytes > (1LL << 30)) Fail("USER.SL2 would exceed 1 GiB");
    std::vector<uint8_t> userFile(static_cast<size_t>(userBytes), 0);
    // A record is built in a buffer with room for every field, then cut to
    // RecordSize as it goes into the file.
    const size_t buildSize = recordSize > 512 ? static_cast<size_t>(recordSize) : 512;
    auto placeRecord = [&](long long number, const std::vector<uint8_t>& record) {
        long long position = dataOffset + (number - 1) * recordSize;
        for (long long i = 0; i < recordSize; ++i) {
            long long at = position + i;
            // Bytes that would fall outside the file are dropped one by one, so a record that only
            // partly fits is written as far as it goes.
            if (at >= 0 && at < userBytes) {
                userFile[static_cast<size_t>(at)] = record[static_cast<size_t>(i)];
            }
        }
    };
    const size_t otherCount = sizeof OtherCallers / sizeof OtherCallers[0];
    for (long long n = 1; n <= users; ++n) {
        // The caller's record is built separately below, since only that one takes the user.FIELD
        // values from the command line.
        if (n == caller) continue;
        std::vector<uint8_t> record(buildSize, 0);
        const OtherCaller& other = OtherCallers[static_cast<size_t>(n - 1) % otherCount];
        ApplyDefaults(record, FileKind::User, DefaultUser,
                      sizeof DefaultUser / sizeof DefaultUser[0], options);
        Apply(record, Assignment{FileKind::User, "Name", false, other.Name}, options);
        Apply(record, Assignment{FileKind::User, "Location", false, other.Location}, options);
        Apply(record, Assignment{FileKind::User, "Phone", false, other.Phone}, options);
        // Gives each of these records a different number of calls: 74 for record 2, 111 for record
        // 3.
        Apply(record, Assignment{FileKind::User, "Calls", false, std::to_string(n * 37)}, options);
        placeRecord(n, record);
    }
    {
        std::vector<uint8_t> record(buildSize, 0);
        ApplyDefaults(record, FileKind::User, DefaultUser,
                      sizeof DefaultUser / sizeof DefaultUser[0], options);
        ApplyAssignments(record, FileKind::User, assignments, options);
        long long position = dataOffset + (static_cast<long long>(caller) - 1) * recordSize;
        // The caller's record must fit as a whole. With three records, CurrentUserRecord=9 puts it
        // at byte 2304 of a 1024-byte file; that is accepted as long as no user field was set, and
        // USER.SL2 then simply lacks the record.
        bool inside = position >= 0 && position + recordSize <= userBytes;
        if (inside) {
            placeRecord(caller, record);
        } else {
            for (const Assignment& a : assignments) {
                if (a.File == FileKind::User && writeUser) {
                    Fail("the caller's record " + std::to_string(caller) +
                         " lies outside USER.SL2, so " + "user." + a.Field +
                         " cannot be written (see --users)");
                }
            }
        }
    }
    // The header goes in last: it is what the file says about itself.
    memcpy(userFile.data(), header.data(), HeaderSize);

    // NODES.SL2: record 0 carries the system's figures, the others are zero.
    long long nodeRecordCount = nodeCount + 1 < 1 ? 1 : nodeCount + 1;
    // The most specific option wins: --nodes-bytes over --node-records, and that over the count
    // derived from NodeCount.
    if (nodeRecords >= 0) nodeRecordCount = nodeRecords;
    long long nodesSize = nodeRecordCount * static_cast<long long>(NodeRecordSize);
    if (nodesBytes >= 0) nodesSize = nodesBytes;
    if (nodesSize > (1LL << 30)) Fail("NODES.SL2 would exceed 1 GiB");
    std::vector<uint8_t> nodes(NodeRecordSize, 0);
    ApplyDefaults(nodes, FileKind::Node0, DefaultNode0,
                  sizeof DefaultNode0 / sizeof DefaultNode0[0], options);
    ApplyAssignments(nodes, FileKind::Node0, assignments, options);
    // Record 0 is completed first and then extended with zeros or cut. --nodes-bytes 100 cuts off
    // Activity at 111 but keeps TotalCalls.
    nodes.resize(static_cast<size_t>(nodesSize), 0);

    if (!force) {
        // Looks for all the BBS files, including those excluded by a --no option, so an existing
        // USER.SL2 stops the tool even with --no-user.
        const std::vector<std::string> existing = ExistingBbsFiles(dir);
        if (!existing.empty()) {
            std::string names;
            for (const std::string& n : existing) names += (names.empty() ? "" : ", ") + n;
            Fail(dir + " already holds BBS files (" + names + "); --force overwrites them");
        }
    }
    // Nothing on disk has been touched up to this point; all values have been checked and all
    // three files stand complete in memory.
    MakeDirectories(dir);
    std::string prefix = dir.back() == '/' ? dir : dir + "/";
    // The --no options suppress the writing alone. The contents were built and checked all the
    // same, so a bad config value is an error even with --no-config.
    if (writeConfig) WriteFile(prefix + "CONFIG.SL2", config);
    if (writeUser) WriteFile(prefix + "USER.SL2", userFile);
    if (writeNodes) WriteFile(prefix + "NODES.SL2", nodes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
