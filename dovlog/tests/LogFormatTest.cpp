/*
 * Tests the functions that build the parts of a log line, the level tag and the time stamp, and
 * the one that splits the server text. Each is a plain call from input to text or value, without
 * files, threads or a manager.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "dovlog/LogLevel.h"
#include "dovlog/LogStamp.h"
#include "dovlog/ServerAddress.h"
#include "dovlog/tests/TestSupport.h"

namespace dovlog {
namespace {

TEST(DovLogFormat, LevelTags) {
    // Levels 7 and 9 lie above the named ones and -1 below them; -1 is printed as an unsigned
    // number.
    const std::pair<int, const char*> cases[] = {
        {0, "[FR]"},    {1, "[ER]"},    {2, "[WA]"},
        {3, "[TR]"},    {4, "[IT]"},    {5, "[DT]"},
        {7, "[UNO:7]"}, {9, "[UNO:9]"}, {-1, "[UNO:4294967295]"},
    };
    for (const auto& [level, tag] : cases) {
        // The buffer has just the smallest size that the function asks for.
        char buf[kMaxTagLength + 1];
        size_t n = FormatLevelTag(level, buf);
        EXPECT_EQ(std::string(buf, n), tag) << level;
    }
}

TEST(DovLogFormat, StampIsLocalMonthDayTimeAndMilliseconds) {
    char buf[kStampLength + 1];
    // Day, hour, minute, second and milliseconds all need leading zeros here.
    size_t n = FormatStamp(test::LocalTime(2013, 11, 4, 9, 5, 3, 7), buf);
    EXPECT_EQ(std::string(buf, n), "11-04 09:05:03.007 - ");
    // A leap day with the highest hour, minute, second and millisecond.
    n = FormatStamp(test::LocalTime(2024, 2, 29, 23, 59, 59, 999), buf);
    EXPECT_EQ(std::string(buf, n), "02-29 23:59:59.999 - ");
}

// Stamps in a row within a second, across seconds, minutes and days, and back to an earlier second:
// each one shows its own second.
TEST(DovLogFormat, StampsInARowEachShowTheirOwnSecond) {
    using test::LocalTime;
    // The calls run on one thread and so share its cached second. The second row reuses the cache,
    // the fourth goes back from second 4 to 3, and the fifth differs from the fourth only in the
    // minute, so comparing the seconds digits alone would not do.
    const std::pair<std::chrono::system_clock::time_point, const char*> cases[] = {
        {LocalTime(2013, 11, 4, 9, 5, 3, 7), "11-04 09:05:03.007 - "},
        {LocalTime(2013, 11, 4, 9, 5, 3, 999), "11-04 09:05:03.999 - "},
        {LocalTime(2013, 11, 4, 9, 5, 4, 0), "11-04 09:05:04.000 - "},
        {LocalTime(2013, 11, 4, 9, 5, 3, 500), "11-04 09:05:03.500 - "},
        {LocalTime(2013, 11, 4, 9, 6, 3, 500), "11-04 09:06:03.500 - "},
        {LocalTime(2013, 12, 31, 23, 59, 59, 999), "12-31 23:59:59.999 - "},
        {LocalTime(2014, 1, 1, 0, 0, 0, 1), "01-01 00:00:00.001 - "},
        {LocalTime(2014, 1, 1, 0, 0, 0, 10), "01-01 00:00:00.010 - "},
    };
    for (const auto& [time, expected] : cases) {
        char buf[kStampLength + 1];
        const size_t n = FormatStamp(time, buf);
        EXPECT_EQ(std::string(buf, n), expected);
        // The stamp ends with a zero byte that the returned length does not count.
        EXPECT_EQ(buf[n], '\0');
    }
}

TEST(DovLogFormat, ServerTextGivesAddressAndPort) {
    struct Case {
        const char* text;
        const char* address;
        int port;
    };
    // Digits count up to the first other character, so "9000x" gives 9000. Empty, non-numeric,
    // zero and too large ports leave 7783. "host:1:2" splits at the first colon and its port ends
    // at the second; the address part is taken as it stands, whether or not it is numeric.
    const Case cases[] = {
        {"10.1.2.3", "10.1.2.3", 7783},       {"10.1.2.3:9000", "10.1.2.3", 9000},
        {"10.1.2.3:abc", "10.1.2.3", 7783},   {"10.1.2.3:0", "10.1.2.3", 7783},
        {"10.1.2.3:", "10.1.2.3", 7783},      {"10.1.2.3:9000x", "10.1.2.3", 9000},
        {"10.1.2.3:70000", "10.1.2.3", 7783}, {"host:1:2", "host", 1},
    };
    for (const Case& c : cases) {
        ServerAddress server = ParseServerText(c.text);
        // The text is added to the message to tell which row failed.
        EXPECT_EQ(server.address, c.address) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace dovlog
