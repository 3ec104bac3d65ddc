/*
 * Checks that TimeValue reduces every pair of seconds and microseconds to one form, in which both
 * parts share a sign and microseconds stay below a million in size, and that arithmetic, ordering
 * and conversion to milliseconds build on it.
 */
#include "timer/TimeValue.h"

#include <gtest/gtest.h>

using VYNFramework::TimeValue;

TEST(TimeValue, Normalises) {
    // For example {5, -6000001} is -1000001 microseconds in total, which becomes -1 second and -1
    // microsecond.
    const struct {
        int64_t s, us, want_s, want_us;
    } cases[] = {{1, -1, 0, 999999},         {-1, 500000, 0, -500000}, {0, 1000000, 1, 0},
                 {0, -2500000, -2, -500000}, {2, 3500000, 5, 500000},  {-3, -1, -3, -1},
                 {0, -999999, 0, -999999},   {5, -6000001, -1, -1}};
    for (const auto& c : cases) {
        const TimeValue t(c.s, c.us);
        EXPECT_EQ(t.sec(), c.want_s) << c.s << " " << c.us;
        EXPECT_EQ(t.usec(), c.want_us) << c.s << " " << c.us;
    }
}

TEST(TimeValue, ArithmeticAndOrder) {
    EXPECT_EQ(TimeValue(3, 250000).msec(), 3250u);
    EXPECT_EQ(TimeValue::from_msec(1250), TimeValue(1, 250000));
    EXPECT_EQ(TimeValue::from_msec(-1250), TimeValue(-1, -250000));
    EXPECT_EQ(TimeValue(1, 600000) + TimeValue(2, 700000), TimeValue(4, 300000));
    EXPECT_EQ(TimeValue(1, 0) - TimeValue(1, 500000), TimeValue(0, -500000));
    EXPECT_LT(TimeValue(-1, -500000), TimeValue(-1, 0));
    EXPECT_LT(TimeValue(-1, 0), TimeValue(0, -500000));
    EXPECT_LT(TimeValue(0, 999999), TimeValue(1, 0));
    EXPECT_EQ(TimeValue(int64_t{1} << 33, 0).sec(), int64_t{1} << 33) << "64-bit seconds";
    // 4294967 * 1000 + 296 is exactly 2^32, so the 32-bit result is 0.
    EXPECT_EQ(TimeValue(4294967, 296000).msec(), 0u) << "milliseconds wrap modulo 2^32";
}

TEST(TimeValue, NowIsMonotonic) {
    const TimeValue a = TimeValue::now();
    const TimeValue b = TimeValue::now();
    EXPECT_LE(a, b);
}
