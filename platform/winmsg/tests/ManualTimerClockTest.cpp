/*
 * Moves a clock by hand with Advance and checks tick counts and order, the restart of a running
 * key, and timers stopped from callbacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winmsg/ManualTimerClock.h"

using namespace lumavo::winmsg;

namespace {

TEST(ManualTimerClock, FiresEveryDueTickInTimeOrder) {
    ManualTimerClock clock;
    int window = 0;
    std::string order;
    const int owner = 0;
    clock.Start({&owner, 1}, 1000, [&] { ++window; });
    clock.Advance(122 * 1000);
    EXPECT_EQ(window, 122);

    clock.Start({&owner, 10}, 50, [&] { order += 'a'; });
    clock.Start({&owner, 11}, 100, [&] { order += 'b'; });
    // 'a' is due after 50, 100, 150 and 200 ms and 'b' after 100 and 200, which gives a, ab, a,
    // ab.
    clock.Advance(200);
    EXPECT_EQ(order, "aabaab");  // equal due times fire in start order
    clock.Advance(49);
    EXPECT_EQ(order, "aabaab");
}

TEST(ManualTimerClock, StartingARunningIdReplacesIt) {
    ManualTimerClock clock;
    const int owner = 0;
    std::vector<int> fired;
    clock.Start({&owner, 10}, 50, [&] { fired.push_back(1); });
    clock.Advance(30);
    clock.Start({&owner, 10}, 100, [&] { fired.push_back(2); });
    clock.Advance(99);
    EXPECT_TRUE(fired.empty());
    // This reaches 130 ms, 100 after the restart; the first timer's tick at 50 never came.
    clock.Advance(1);
    EXPECT_EQ(fired, std::vector<int>{2});
    EXPECT_EQ(clock.Running(), 1u);
}

TEST(ManualTimerClock, CallbacksMayStopTheirOwnAndOthers) {
    ManualTimerClock clock;
    const int a = 0;
    const int b = 0;
    int self = 0;
    int other = 0;
    clock.Start({&a, 1}, 10, [&] {
        if (++self == 3) clock.Stop({&a, 1});
    });
    clock.Start({&b, 1}, 10, [&] { ++other; });
    // `other` ticks at 10 and 20; at 25 this callback stops both timers of `b`, its own included.
    clock.Start({&b, 2}, 25, [&] { clock.StopAll(&b); });
    clock.Advance(1000);
    EXPECT_EQ(self, 3);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(clock.Running(), 0u);
    EXPECT_FALSE(clock.Stop({&a, 1}));
}

}  // namespace
