// Length-prefixed texts and the byte helpers shared by the core and the seam.
// Freestanding: no library calls, no heap. Everything here is inline.
#pragma once
#include <stdint.h>
#include <stddef.h>

// A text as the BBS files hold it: one length byte, then up to 255 characters.
struct PString {
    uint8_t Len;
    uint8_t Chars[255];
};

// The fill and the copy go four bytes a move (a fixed-size copy, which the
// compiler makes one move), the fill sixteen bytes a step: the records are
// thousands of bytes, cleared at every start, and the 16-bit build pays for
// every step.
inline void MemFill(void* dst, uint8_t value, size_t count)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint32_t word = value * 0x01010101u;
    size_t i = 0;
    for (; count - i >= 16; i += 16) {
        __builtin_memcpy(d + i, &word, 4);
        __builtin_memcpy(d + i + 4, &word, 4);
        __builtin_memcpy(d + i + 8, &word, 4);
        __builtin_memcpy(d + i + 12, &word, 4);
    }
    for (; count - i >= 4; i += 4) __builtin_memcpy(d + i, &word, 4);
    for (; i < count; ++i) d[i] = value;
}

inline void MemCopy(void* dst, const void* src, size_t count)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    size_t i = 0;
    for (; count - i >= 4; i += 4) __builtin_memcpy(d + i, s + i, 4);
    for (; i < count; ++i) d[i] = s[i];
}

inline size_t CStrLen(const char* s)
{
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

inline void PStrClear(PString& s) { s.Len = 0; }

inline void PStrAppendChar(PString& s, uint8_t ch)
{
    if (s.Len < 255) s.Chars[s.Len++] = ch;
}

// Appends up to `count` bytes; the text stops growing at 255 characters.
inline void PStrAppendBytes(PString& s, const uint8_t* bytes, size_t count)
{
    size_t room = 255u - s.Len;
    if (count > room) count = room;
    __builtin_memcpy(s.Chars + s.Len, bytes, count);
    s.Len = uint8_t(s.Len + count);
}

inline void PStrAppend(PString& s, const char* text)
{
    PStrAppendBytes(s, reinterpret_cast<const uint8_t*>(text), CStrLen(text));
}

inline void PStrAppendP(PString& s, const PString& tail) { PStrAppendBytes(s, tail.Chars, tail.Len); }

inline void PStrAssign(PString& s, const char* text)
{
    s.Len = 0;
    PStrAppend(s, text);
}

// The text as a zero-terminated name for a DOS call, taken up to its first
// zero as DOS would; `out` holds 256 bytes.
inline void PStrToName(const PString& s, char* out)
{
    size_t len = 0;
    while (len < s.Len && s.Chars[len] != 0) {
        out[len] = char(s.Chars[len]);
        ++len;
    }
    out[len] = 0;
}

inline bool PStrEquals(const PString& s, const char* text)
{
    size_t n = CStrLen(text);
    if (n != s.Len) return false;
    for (size_t i = 0; i < n; ++i)
        if (s.Chars[i] != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// Unsigned 64-bit division by shift and subtract, so that no target needs a
// run-time helper for it (the 16-bit build has none). Figures that fit in 32
// bits, nearly all of them, take the processor's own 32-bit division: the
// loop costs the 16-bit build some thousand instructions a digit.
inline uint64_t DivMod64(uint64_t num, uint64_t den, uint64_t& rem)
{
    if ((num >> 32) == 0 && (den >> 32) == 0 && den != 0) {
        uint32_t n = uint32_t(num), d = uint32_t(den);
        rem = n % d;
        return n / d;
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((num >> bit) & 1u);
        if (r >= den) {
            r -= den;
            q |= uint64_t(1) << bit;
        }
    }
    rem = r;
    return q;
}

// Appends a signed number in plain decimal: no padding, '-' when negative.
// The digits are made from the last one back, into the end of a buffer.
inline void PStrAppendInt64(PString& s, int64_t value)
{
    uint64_t mag = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    uint8_t text[21];
    uint8_t* at = text + sizeof text;
    for (; (mag >> 32) != 0;) {
        uint64_t rem;
        mag = DivMod64(mag, 10, rem);
        *--at = uint8_t('0' + rem);
    }
    // The rest in 32 bits: one division of the processor's a digit.
    uint32_t low = uint32_t(mag);
    do {
        *--at = uint8_t('0' + low % 10);
        low /= 10;
    } while (low != 0);
    if (value < 0) *--at = '-';
    PStrAppendBytes(s, at, size_t(text + sizeof text - at));
}

inline void PStrAppendInt(PString& s, int32_t value) { PStrAppendInt64(s, value); }

// Little-endian fields read by offset from a record buffer.
inline uint8_t GetU8(const uint8_t* rec, size_t at) { return rec[at]; }
inline uint16_t GetU16(const uint8_t* rec, size_t at)
{
    return uint16_t(rec[at] | (uint16_t(rec[at + 1]) << 8));
}
inline int16_t GetI16(const uint8_t* rec, size_t at) { return int16_t(GetU16(rec, at)); }
inline uint32_t GetU32(const uint8_t* rec, size_t at)
{
    return uint32_t(rec[at]) | (uint32_t(rec[at + 1]) << 8) | (uint32_t(rec[at + 2]) << 16) |
           (uint32_t(rec[at + 3]) << 24);
}
inline int32_t GetI32(const uint8_t* rec, size_t at) { return int32_t(GetU32(rec, at)); }
inline bool GetBool(const uint8_t* rec, size_t at) { return rec[at] != 0; }

// A length-prefixed text field at `at`, whose field holds at most `room`
// characters: a stored length beyond the room is cut to it, so nothing past
// the field is ever read.
inline void GetPString(const uint8_t* rec, size_t at, uint8_t room, PString& out)
{
    uint8_t len = rec[at];
    if (len > room) len = room;
    out.Len = len;
    for (uint8_t i = 0; i < len; ++i) out.Chars[i] = rec[at + 1 + i];
}
