/*
 * Checks the text that ActivityName gives for every possible byte. A table holds the codes that
 * have a name; one test walks the table, and the other walks the remaining bytes and expects one
 * fallback text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "door/ActivityNames.h"

namespace {

std::string NameOf(uint8_t code)
{
    PString text;
    text.Len = 77;  // stale content must not survive
    ActivityName(code, text);
    return std::string(reinterpret_cast<const char*>(text.Chars), text.Len);
}

// Also the exclusion list of the second test: a code added here is no longer expected to give the
// fallback.
const std::map<int, std::string> Named = {
    {0, "Using Main Program"},   {1, "Logging In"},          {2, "In Chat Mode"},
    {3, "Chatting with SYSOP"},  {4, "Reading Messages"},    {5, "Entering a Message"},
    {6, "Using Files System"},   {7, "Using Sysop Program"}, {50, "Uploading a File"},
    {51, "Downloading a File"},  {52, "Using a Door Program"}, {53, "Logging Off"},
};

TEST(ActivityName, NamedCodes)
{
    for (const auto& [code, name] : Named) EXPECT_EQ(NameOf(uint8_t(code)), name) << "code " << code;
}

// 8, 49, 54 and 255 among them.
TEST(ActivityName, EveryOtherByteIsNotAvailable)
{
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code)
        if (Named.count(code) == 0) {
            EXPECT_EQ(NameOf(uint8_t(code)), "Not Available") << code;
        }
}

}  // namespace
