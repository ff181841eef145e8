// Where the escape sequence of one key ends.
#include <gtest/gtest.h>
#include <string>
#include "platform/posix/KeySequence.h"

namespace {

// Feeds `bytes` (after the ESC) and returns how many belong to the key;
// -1 when the key has not ended with them.
int Length(const std::string& bytes)
{
    KeySequence s;
    KeySequenceStart(s);
    for (size_t i = 0; i < bytes.size(); ++i) {
        KeyStep step = KeySequenceStep(s, uint8_t(bytes[i]));
        if (step == KeyStep::Last) return int(i + 1);
        if (step == KeyStep::NotPart) return int(i);
    }
    return -1;
}

}  // namespace

TEST(KeySequence, OneKeyEachAndNothingAfterIt)
{
    struct Case {
        const char* What;
        std::string After;  // the bytes after the ESC, the next key's included
        int Length;
    };
    const Case cases[] = {
        {"up arrow (CSI)", "[Ax", 2},
        {"up arrow (SS3)", "OAx", 2},
        {"F5", "[15~x", 4},
        {"shift and F5", "[15;2~x", 6},
        {"control and right arrow", "[1;5Cx", 5},
        {"F1 on the Linux console", "[[Ax", 3},
        {"F1 with a modifier (SS3)", "O5Px", 3},
        {"Alt and a letter", "xy", 1},
        {"Alt and the up arrow", "\x1b[Ax", 3},
        {"a CSI cut by a control byte", "[1\rx", 2},
        {"an SS3 cut by a control byte", "O\x03", 1},
        {"a CSI still under way", "[12;", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Length(c.After), c.Length) << c.What;
}
