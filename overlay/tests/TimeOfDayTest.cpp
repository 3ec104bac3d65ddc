/*
 * Checks timeval arithmetic and the two clock readers. Sums and differences must keep microseconds
 * within 0 to 999999, a negative difference becomes zero, and seconds may pass the 32-bit limit.
 */
#include "src/sys/TimeOfDay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

using namespace VYNFramework;

namespace {
bool same(const timeval& a, long s, long us) {
    return a.tv_sec == s && a.tv_usec == us;
}
}  // namespace

TEST(TimeOfDay, SubtractionBorrowsAndStopsAtZero) {
    // 100 - 200 borrows a second: 1000100 - 200 = 999900 microseconds, and 5 - 3 - 1 = 1 second.
    EXPECT_TRUE(same(timeval_sub({5, 100}, {3, 200}), 1, 999900));
    EXPECT_TRUE(same(timeval_sub({3, 200}, {3, 200}), 0, 0));
    EXPECT_TRUE(same(timeval_sub({2, 0}, {3, 0}), 0, 0));
    EXPECT_TRUE(same(timeval_sub({3, 100}, {3, 200}), 0, 0));
}

TEST(TimeOfDay, AdditionCarries) {
    // 600000 + 700000 = 1300000, so one second carries: 1 + 2 + 1 = 4.
    EXPECT_TRUE(same(timeval_add({1, 600000}, {2, 700000}), 4, 300000));
    EXPECT_TRUE(same(timeval_add({1, 0}, {0, 999999}), 1, 999999));
}

TEST(TimeOfDay, SecondsDoNotWrapIn2038) {
    const timeval later = timeval_add({INT32_MAX, 0}, {30, 0});
    EXPECT_EQ(later.tv_sec, int64_t{INT32_MAX} + 30);
}

TEST(TimeOfDay, ClocksFillThePairOrRefuseNull) {
    timeval now{};
    ASSERT_EQ(vyn_gettimeofday(&now), 0);
    EXPECT_NEAR(static_cast<double>(now.tv_sec), static_cast<double>(std::time(nullptr)), 2.0);
    EXPECT_GE(now.tv_usec, 0);
    EXPECT_LT(now.tv_usec, 1000000);

    timeval a{}, b{};
    ASSERT_EQ(vyn_monotonic_time(&a), 0);
    ASSERT_EQ(vyn_monotonic_time(&b), 0);
    EXPECT_TRUE(b.tv_sec > a.tv_sec || (b.tv_sec == a.tv_sec && b.tv_usec >= a.tv_usec));

    // Cleared first, so that EINVAL can come only from the call under test.
    errno = 0;
    EXPECT_EQ(vyn_gettimeofday(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(vyn_monotonic_time(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}
