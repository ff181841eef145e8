/*
 * Reads the host's local clock and checks one screen row's date and time against two such
 * readings. Failures are recorded as non-fatal expectations, so the masks come back whether or not
 * the row passes.
 */
#include "harness/Today.h"

#include <gtest/gtest.h>
#include <time.h>

#include <regex>

namespace e2e {

LocalNow Now()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
}

std::vector<Mask> CheckTodayRow(const std::string& text, int row, const LocalNow& before, const LocalNow& after,
                                int slackSeconds)
{
    static const std::regex format(
        "Today is (Sun|Mon|Tue|Wed|Thu|Fri|Sat)    : ([0-9]{1,2})/([0-9]{1,2})/([0-9]{4}) +"
        "Current Time       : ([0-9]{2}):([0-9]{2}):([0-9]{2}) (AM|PM)");
    std::smatch m;
    // The match results hold iterators into this string, so it has to stay a named object. An
    // all-blank row gives npos + 1 = 0, hence an empty string.
    const std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    EXPECT_TRUE(std::regex_match(trimmed, m, format)) << trimmed;
    EXPECT_EQ(text.find("Current Time"), 38u) << trimmed;
    // The whole match plus eight groups; a failed match leaves m empty, and stoi would throw on
    // its fields.
    if (m.size() == 9) {
        static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        const int month = std::stoi(m[2]), day = std::stoi(m[3]), year = std::stoi(m[4]);
        const bool isBefore = year == before.Year && month == before.Month && day == before.Day &&
                              m[1] == days[before.WeekDay];
        const bool isAfter =
            year == after.Year && month == after.Month && day == after.Day && m[1] == days[after.WeekDay];
        EXPECT_TRUE(isBefore || isAfter) << trimmed;

        int hour = std::stoi(m[5]);
        const bool pm = m[8] == "PM";
        // Midnight is hour 0 AM and noon 12 PM, so only 1-11 PM gain 12 below: 01:05:00 PM gives
        // 47100.
        EXPECT_TRUE(pm ? hour >= 1 && hour <= 12 : hour <= 11) << trimmed;
        if (pm && hour != 12) hour += 12;
        const int shown = hour * 3600 + std::stoi(m[6]) * 60 + std::stoi(m[7]);
        if (before.Seconds <= after.Seconds) {  // no midnight in between
            EXPECT_GE(shown, before.Seconds - slackSeconds) << trimmed;
            EXPECT_LE(shown, after.Seconds + slackSeconds) << trimmed;
        }
    }
    // Weekday, date and time; the labels between them are still compared.
    return {{row, row + 1, 9, 12}, {row, row + 1, 18, 38}, {row, row + 1, 59, 80}};
}

}  // namespace e2e
