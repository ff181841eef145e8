// The byte helpers and the 64-bit division that the core shares with the
// seam: every path of each against the host's own arithmetic and a plain
// byte loop.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "platform/Text.h"

namespace {

// The 32-bit path (both figures below 2^32), the loop (either above), the
// edges between them and a divisor of zero, which the loop answers with all
// ones and the dividend as the remainder.
TEST(DivMod64, QuotientAndRemainderOnEveryPath)
{
    const struct {
        uint64_t Num, Den;
    } cases[] = {
        {0, 1},
        {9, 10},
        {212, 10},
        {0xFFFFFFFFu, 10},
        {0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFFEu, 0xFFFFFFFFu},
        {0x100000000ull, 10},
        {270553174016ull, 10},
        {2147483648000ull, 4187},
        {0xFFFFFFFFFFFFFFFFull, 10},
        {0xFFFFFFFFFFFFFFFFull, 0x100000000ull},
        {0x123456789ull, 0x123456789ull},
        {5, 0x100000000ull},
    };
    for (const auto& c : cases) {
        uint64_t rem = 1234;
        EXPECT_EQ(c.Num / c.Den, DivMod64(c.Num, c.Den, rem)) << c.Num << " / " << c.Den;
        EXPECT_EQ(c.Num % c.Den, rem) << c.Num << " % " << c.Den;
    }
    uint64_t rem = 0;
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, DivMod64(77, 0, rem));
    EXPECT_EQ(77u, rem);
}

TEST(PStrAppendInt64, DigitsAcrossThe32BitEdge)
{
    const struct {
        int64_t Value;
        const char* Text;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {4294967295ll, "4294967295"},
        {4294967296ll, "4294967296"},
        {270553174016ll, "270553174016"},
        {-2147483648ll, "-2147483648"},
        {INT64_MIN, "-9223372036854775808"},
        {INT64_MAX, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        PString s;
        PStrClear(s);
        PStrAppendInt64(s, c.Value);
        EXPECT_EQ(std::string(c.Text), std::string(reinterpret_cast<const char*>(s.Chars), s.Len));
    }
}

// Every length from 0 to 70 at every start offset of four: the bytes asked
// for change, none before or after them.
TEST(MemFillAndMemCopy, ExactlyTheBytesAsked)
{
    for (size_t offset = 0; offset < 4; ++offset) {
        for (size_t count = 0; count <= 70; ++count) {
            std::vector<uint8_t> buffer(80, 0x11), want(80, 0x11);
            MemFill(buffer.data() + offset, 0xA7, count);
            for (size_t i = 0; i < count; ++i) want[offset + i] = 0xA7;
            EXPECT_EQ(want, buffer) << "fill of " << count << " at " << offset;

            std::vector<uint8_t> source(80), copy(80, 0x22), wantCopy(80, 0x22);
            for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 3);
            MemCopy(copy.data() + offset, source.data() + 3, count);
            for (size_t i = 0; i < count; ++i) wantCopy[offset + i] = source[3 + i];
            EXPECT_EQ(wantCopy, copy) << "copy of " << count << " at " << offset;
        }
    }
}

}  // namespace
