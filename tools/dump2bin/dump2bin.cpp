// dump2bin: turns a screen dump (25 rows of UTF-8 characters, then 25 rows
// of attributes, two hex digits a cell) into the binary form of a text
// screen: for every cell its code page 437 character, then its attribute,
// 160 bytes a row, as a renderer of text-mode screens (ansilove -t bin)
// reads it. Every cell of the dump becomes exactly one cell of the picture.
//
// Usage: dump2bin DUMP BIN
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/Common.h"

namespace {

const int Rows = 25;
const int Cols = 80;

[[noreturn]] void Fail(const std::string& message)
{
    fprintf(stderr, "dump2bin: %s\n", message.c_str());
    exit(2);
}

// The next UTF-8 character of `line` from `i` as a code point; false when
// the bytes are not UTF-8.
bool NextCodePoint(const std::string& line, size_t& i, uint32_t& cp)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(line[k]); };
    const uint8_t c = byte(i);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > line.size()) return false;
    cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    i += n;
    return true;
}

// The code page 437 character that draws `cp`. A blank is 32 (0 draws the same).
bool Cp437Of(uint32_t cp, uint8_t& ch)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int b = pass == 0 ? 32 : 0; b < (pass == 0 ? 256 : 32); ++b) {
            if (Cp437ToUnicode(static_cast<uint8_t>(b)) == cp) {
                ch = static_cast<uint8_t>(b);
                return true;
            }
        }
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) Fail("usage: dump2bin DUMP BIN");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) Fail(std::string(argv[1]) + ": " + strerror(errno));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (lines.size() != 2 * Rows) {
        Fail(std::string(argv[1]) + ": " + std::to_string(lines.size()) + " lines, a dump has " +
             std::to_string(2 * Rows));
    }
    std::vector<uint8_t> screen(Rows * Cols * 2, 0);
    for (int row = 0; row < Rows; ++row) {
        const std::string& chars = lines[static_cast<size_t>(row)];
        const std::string& attrs = lines[static_cast<size_t>(Rows + row)];
        const std::string where = std::string(argv[1]) + ", row " + std::to_string(row);
        if (attrs.size() != 2 * Cols) Fail(where + ": the attribute row is not 160 hex digits");
        size_t i = 0;
        for (int col = 0; col < Cols; ++col) {
            uint32_t cp = 0;
            uint8_t ch = 0;
            if (i >= chars.size() || !NextCodePoint(chars, i, cp)) {
                Fail(where + ": not 80 UTF-8 characters");
            }
            if (!Cp437Of(cp, ch)) Fail(where + ": U+" + std::to_string(cp) + " is no code page 437 glyph");
            const int hi = HexDigit(attrs[static_cast<size_t>(2 * col)]);
            const int lo = HexDigit(attrs[static_cast<size_t>(2 * col + 1)]);
            if (hi < 0 || lo < 0) Fail(where + ": the attribute row is not uppercase hex digits");
            const size_t at = static_cast<size_t>((row * Cols + col) * 2);
            screen[at] = ch;
            screen[at + 1] = static_cast<uint8_t>(hi * 16 + lo);
        }
        if (i != chars.size()) Fail(where + ": more than 80 characters");
    }
    FILE* out = fopen(argv[2], "wb");
    if (out == nullptr) Fail(std::string(argv[2]) + ": " + strerror(errno));
    const bool ok = fwrite(screen.data(), 1, screen.size(), out) == screen.size();
    if (fclose(out) != 0 || !ok) Fail(std::string(argv[2]) + ": write failed");
    return 0;
}
