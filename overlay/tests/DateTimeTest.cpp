/*
 * Checks how DateTime splits a count of seconds into calendar fields and formats them as dates or
 * durations. Tests with fixed texts use a fixture that sets the zone to UTC and restores it, since
 * the split follows local time. The others need no zone.
 */
#include "comlib/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using comLib::DateTime;

namespace {

// Runs the test with local time = UTC.
class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        m_saved = tz ? tz : "";
        // Kept apart from the value, since an empty TZ and an unset one are different states to
        // restore.
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library read the changed TZ.
        tzset();
    }
    void TearDown() override {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static int64_t utc(int year, int month, int day, int h, int m, int s) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = h;
        tm.tm_min = m;
        tm.tm_sec = s;
        // timegm takes the fields as UTC, where mktime would apply the local zone.
        return timegm(&tm);
    }

private:
    std::string m_saved;
    bool m_had = false;
};

}  // namespace

TEST_F(UtcZone, TextForms) {
    DateTime t(utc(2026, 12, 15, 13, 5, 9), 42);
    EXPECT_EQ(t.year(), 0);  // not split yet
    t.split_local();
    EXPECT_EQ(t.to_short_string(), "12.15 13:05:09.042");
    EXPECT_EQ(t.to_string(), "2026.12.15 13:05:09.042");
    EXPECT_EQ(t.day_of_week(), 2);  // a Tuesday
    // Counted from zero: 15 December is the 349th day of 2026.
    EXPECT_EQ(t.day_of_year(), 348);
    EXPECT_EQ(t.seconds_of_year(), 348 * 86400 + 13 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(t.ms_of_day(), 13 * 3600000 + 5 * 60000 + 9 * 1000 + 42);

    DateTime copy(t);
    copy.clear();
    // Clearing resets the split fields and leaves the seconds as they were.
    EXPECT_EQ(copy.seconds(), t.seconds());
    EXPECT_EQ(copy.to_string(), "0000.00.00 00:00:00.000");
}

TEST_F(UtcZone, SecondsAfter2038Split) {
    DateTime t(utc(2100, 1, 1, 0, 0, 1));
    t.split_local();
    EXPECT_EQ(t.to_string(), "2100.01.01 00:00:01.000");
    // Guards against narrowing the seconds to 32 bits.
    EXPECT_GT(t.seconds(), int64_t{INT32_MAX});
}

TEST(DateTime, NowIsTheWallClock) {
    // The two readings bracket the call, so a second that ticks over between them does no harm.
    int64_t before = time(nullptr);
    DateTime t = DateTime::now();
    int64_t after = time(nullptr);
    EXPECT_GE(t.seconds(), before);
    EXPECT_LE(t.seconds(), after);
    // now() returns its fields already split, unlike the constructor.
    EXPECT_GE(t.year(), 2024);
    EXPECT_GE(t.millisecond(), 0);
    EXPECT_LE(t.millisecond(), 999);
}

// Leading units that are zero are dropped, and the units after the first are padded to two digits.
// The 30000-day row is 2592000000 seconds, beyond 32 bits.
TEST(DateTime, DurationForms) {
    struct Case {
        int64_t seconds;
        int32_t ms;
        const char* text;
    } cases[] = {
        {86400 + 3600 + 60 + 1, 0, "1D01:01:01.000"},
        {3600 + 60 + 1, 0, "1:01:01.000"},
        {61, 0, "1:01.000"},
        {5, 0, "5.000"},
        {86400, 0, "1D00:00:00.000"},
        {3600, 0, "1:00:00.000"},
        {60, 0, "1:00.000"},
        {0, 0, "0.000"},
        {-65, 0, "-5.000"},
        {7, 250, "7.250"},
        {int64_t{30000} * 86400, 0, "30000D00:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTime(c.seconds, c.ms).to_duration_string(), c.text) << c.seconds;
}
