#include <gtest/gtest.h>

#include "dovlog/LogLevel.h"
#include "dovlog/LogStamp.h"
#include "dovlog/ServerAddress.h"
#include "dovlog/tests/TestSupport.h"

namespace dovlog {
namespace {

TEST(DovLogFormat, LevelTags) {
    const std::pair<int, const char*> cases[] = {
        {0, "[FR]"},    {1, "[ER]"},    {2, "[WA]"},
        {3, "[TR]"},    {4, "[IT]"},    {5, "[DT]"},
        {7, "[UNO:7]"}, {9, "[UNO:9]"}, {-1, "[UNO:4294967295]"},
    };
    for (const auto& [level, tag] : cases) {
        char buf[kMaxTagLength + 1];
        size_t n = FormatLevelTag(level, buf);
        EXPECT_EQ(std::string(buf, n), tag) << level;
    }
}

TEST(DovLogFormat, StampIsLocalMonthDayTimeAndMilliseconds) {
    char buf[kStampLength + 1];
    size_t n = FormatStamp(test::LocalTime(2013, 11, 4, 9, 5, 3, 7), buf);
    EXPECT_EQ(std::string(buf, n), "11-04 09:05:03.007 - ");
    n = FormatStamp(test::LocalTime(2024, 2, 29, 23, 59, 59, 999), buf);
    EXPECT_EQ(std::string(buf, n), "02-29 23:59:59.999 - ");
}

TEST(DovLogFormat, ServerTextGivesAddressAndPort) {
    struct Case {
        const char* text;
        const char* address;
        int port;
    };
    const Case cases[] = {
        {"10.1.2.3", "10.1.2.3", 7783},       {"10.1.2.3:9000", "10.1.2.3", 9000},
        {"10.1.2.3:abc", "10.1.2.3", 7783},   {"10.1.2.3:0", "10.1.2.3", 7783},
        {"10.1.2.3:", "10.1.2.3", 7783},      {"10.1.2.3:9000x", "10.1.2.3", 9000},
        {"10.1.2.3:70000", "10.1.2.3", 7783}, {"host:1:2", "host", 1},
    };
    for (const Case& c : cases) {
        ServerAddress server = ParseServerText(c.text);
        EXPECT_EQ(server.address, c.address) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace dovlog
