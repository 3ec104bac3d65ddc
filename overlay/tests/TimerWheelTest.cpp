/*
 * Drives the timer wheel with a fake clock: tests schedule timers, set the time, call expire_due
 * and compare what the recording task saw. Nothing fires on its own, so each result depends only
 * on the order of those calls. Covered are the rounding of the wheel's size, ids, firing order,
 * repetition, cancelling, re-entry from a running task, waiting time, and the node list from which
 * the wheel takes its timers.
 */
#include "timer/TimerWheel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "timer/VYNTimerTask.h"

using namespace VYNFramework;
using VYNFramework::testing::FakeClock;

namespace {

// Records (time in ms, argument) of every call; an optional action runs inside the call.
class RecordingTask : public VYNTimerTask {
public:
    struct Call {
        int64_t ms;
        intptr_t arg;
    };
    std::vector<Call> calls;
    std::function<void(void*)> action;

    int on_timeout(const TimeValue& now, void* arg) override {
        // The call is recorded before the action runs, so timers handled from inside the action
        // cannot appear ahead of it.
        calls.push_back({now.total_usec() / 1000, reinterpret_cast<intptr_t>(arg)});
        if (action) action(arg);
        return 0;
    }
    std::vector<intptr_t> args() const {
        std::vector<intptr_t> r;
        for (const Call& c : calls) r.push_back(c.arg);
        return r;
    }
};

void* arg(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

class TimerWheelTest : public ::testing::Test {
protected:
    FakeClock clock;
    // Needs `clock` to be constructed first. `task` is destroyed before the wheel, so the wheel's
    // destructor must not call tasks that are still pending.
    TimerWheel wheel{1024, 100, 0, nullptr, clock.source()};
    RecordingTask task;

    // The delay counts from the clock's current time, and an interval of 0 makes the timer fire
    // once.
    int32_t after_ms(int64_t delay, intptr_t a, int64_t interval = 0) {
        return wheel.schedule_timer(&task, arg(a), TimeValue::from_msec(delay),
                                    TimeValue::from_msec(interval));
    }
};

}  // namespace

TEST(TimerWheelSetup, RoundsSpokesAndResolution) {
    TimerWheel facade_size(1024, 100, 0);
    EXPECT_EQ(facade_size.spoke_count(), 1024);
    // The resolution is rounded to a power of two: 100 ms becomes 128 ms, and 1 ms becomes 2 ms.
    EXPECT_EQ(facade_size.tick(), TimeValue::from_msec(128));
    // Spoke counts are held between 2^3 and 2^12, hence 4096 for 5000 and 8 for 4.
    EXPECT_EQ(TimerWheel(5000, 100, 0).spoke_count(), 4096);
    EXPECT_EQ(TimerWheel(4, 100, 0).spoke_count(), 8);
    EXPECT_EQ(TimerWheel(1024, 1, 0).tick(), TimeValue::from_msec(2));
    EXPECT_EQ(TimerWheel::nearest_bits(1024, 3, 12), 10);
    // 100 is 28 away from 128 but 36 away from 64, so 7 bits win over 6.
    EXPECT_EQ(TimerWheel::nearest_bits(100, 1, 20), 7);
    EXPECT_EQ(TimerWheel::nearest_bits(96, 1, 20), 7) << "a tie goes up";
    EXPECT_EQ(TimerWheel::nearest_bits(1, 3, 12), 3);
    EXPECT_EQ(TimerWheel::nearest_bits(5000, 3, 12), 12);
}

TEST_F(TimerWheelTest, IdsArePositiveAndUnique) {
    std::set<int32_t> ids;
    for (int i = 0; i < 3000; ++i) {
        // The delays run from 0 to 300 ms, which at 128 ms per tick covers only spokes 0 to 2.
        // About a thousand timers share each spoke, so the spoke alone cannot make an id unique.
        const int32_t id = after_ms(i % 7 * 50, i);
        ASSERT_GT(id, 0) << "the first timer on spoke 0 must not get id 0";
        ASSERT_TRUE(ids.insert(id).second);
    }
    EXPECT_EQ(wheel.pending(), 3000);
}

TEST(TimerWheelIds, CounterWrapKeepsIdsPositiveAndAvoidsPendingOnes) {
    // 4096 spokes leave 19 counter bits: the counter wraps after 524287 timers on one spoke.
    FakeClock clock;
    TimerWheel wheel(4096, 2, 0, nullptr, clock.source());
    RecordingTask task;
    const TimeValue none;
    // A repeating timer that moves off the spoke its id names (spoke 1 -> spoke 2).
    const int32_t moving =
        wheel.schedule_timer(&task, arg(2), TimeValue::from_msec(2), TimeValue::from_msec(2));
    clock.set_ms(2);
    // Firing at 2 ms reschedules the timer for 4 ms, which is spoke 2, while its id still names
    // spoke 1.
    ASSERT_EQ(wheel.expire_due(), 1);
    // An earlier timer, so that cancelling the ones below never changes the earliest spoke.
    ASSERT_GT(wheel.schedule_timer(&task, arg(1), TimeValue::from_msec(-2), none), 0);
    // 600000 rounds exceed the 524287 counter values, so the counter wraps and comes past the
    // value held by `moving`, which has to be skipped.
    for (int i = 0; i < 600000; ++i) {
        const int32_t id = wheel.schedule_timer(&task, arg(3), none, none);  // spoke 1, as `moving`
        ASSERT_GT(id, 0) << i;
        ASSERT_NE(id, moving) << i;
        ASSERT_EQ(wheel.cancel_timer(id, nullptr, 0), 1);
    }
    void* out = nullptr;
    // The id must still find the timer on the spoke it moved to; the argument 2 proves that it is
    // the right one.
    EXPECT_EQ(wheel.cancel_timer(moving, &out, 0), 1);
    EXPECT_EQ(out, arg(2));
}

TEST_F(TimerWheelTest, EqualTimesFireInSchedulingOrderAfterEarlierOnes) {
    for (intptr_t a : {10, 11, 12, 13}) after_ms(500, a);
    after_ms(300, 1);
    after_ms(900, 20);
    after_ms(500, 14);
    // 499 and 500 ms fall into the same 128 ms tick, so the spoke is already reached but its 500
    // ms timers must stay.
    clock.set_ms(499);
    EXPECT_EQ(wheel.expire_due(), 1);
    clock.set_ms(1000);
    EXPECT_EQ(wheel.expire_due(), 6);
    EXPECT_EQ(task.args(), (std::vector<intptr_t>{1, 10, 11, 12, 13, 14, 20}));
    EXPECT_TRUE(wheel.is_empty());
}

TEST_F(TimerWheelTest, NeverFiresBeforeItsTime) {
    // The delays sit on either side of one tick (128 ms) and one revolution (1024 * 128 = 131072
    // ms), and the last lies beyond two revolutions. Each timer's argument is its own delay, so
    // the recorded time can be compared with it directly.
    for (int64_t delay : {1, 127, 128, 129, 5000, 131071, 131072, 300000}) after_ms(delay, delay);
    for (int64_t t = 0; t <= 300000; t += 1) {
        clock.set_ms(t);
        wheel.expire_due();
        for (const auto& c : task.calls) ASSERT_GE(c.ms, c.arg) << "fired early";
    }
    EXPECT_EQ(task.calls.size(), 8u);
}

TEST_F(TimerWheelTest, RepeatingTimerKeepsItsPhaseAndSkipsMissedPeriods) {
    const int32_t id = after_ms(1000, 7, 1000);
    clock.set_ms(1000);
    EXPECT_EQ(wheel.expire_due(), 1);
    // The timer was due at 2000, 3000 and 4000. It fires once and is next due at 5000, still a
    // multiple of 1000, and not at 5500.
    clock.set_ms(4500);  // the thread was held up for 3500 ms
    EXPECT_EQ(wheel.expire_due(), 1) << "fires once, not for every missed period";
    clock.set_ms(4999);
    EXPECT_EQ(wheel.expire_due(), 0);
    clock.set_ms(5000);
    EXPECT_EQ(wheel.expire_due(), 1);
    EXPECT_EQ(wheel.earliest(), TimeValue::from_msec(6000));
    void* out = nullptr;
    EXPECT_EQ(wheel.cancel_timer(id, &out, 0), 1) << "a repeating timer keeps its id";
    EXPECT_EQ(out, arg(7));
}

TEST_F(TimerWheelTest, CancelReturnsArgumentAndTimerNeverFires) {
    const int32_t a = after_ms(100, 41);
    const int32_t b = after_ms(100, 42);
    void* out = nullptr;
    EXPECT_EQ(wheel.cancel_timer(a, &out, 0), 1);
    EXPECT_EQ(out, arg(41));
    // A fresh value shows that a failed cancel leaves the output argument alone.
    out = arg(99);
    EXPECT_EQ(wheel.cancel_timer(a, &out, 0), 0) << "no longer pending";
    EXPECT_EQ(out, arg(99));
    EXPECT_EQ(wheel.cancel_timer(-1, &out, 0), 0);
    EXPECT_EQ(wheel.cancel_timer(b + (1 << 10), &out, 0), 0) << "never issued";
    clock.set_ms(200);
    wheel.expire_due();
    EXPECT_EQ(task.args(), (std::vector<intptr_t>{42}));
    EXPECT_EQ(wheel.cancel_timer(b, &out, 0), 0) << "already expired";
}

TEST_F(TimerWheelTest, CancellingTheEarliestMovesOnToTheNext) {
    const int32_t first = after_ms(100, 1);
    after_ms(140000, 3);  // beyond one revolution (131072 ms)
    after_ms(700, 2);
    EXPECT_EQ(wheel.cancel_timer(first, nullptr, 0), 1);
    EXPECT_EQ(wheel.earliest(), TimeValue::from_msec(700));
    // After a full revolution the hand has passed every spoke, including the one holding the
    // 140000 ms timer. That timer must stay, because its time and not its spoke decides.
    clock.set_ms(131072);
    EXPECT_EQ(wheel.expire_due(), 1);
    EXPECT_EQ(wheel.earliest(), TimeValue::from_msec(140000));
}

TEST_F(TimerWheelTest, TasksScheduleAndCancelFromInsideTheirCall) {
    const int32_t victim = after_ms(200, 99);
    int32_t scheduled = 0;
    // Runs while expire_due is still working through the wheel, so scheduling and cancelling must
    // both be possible from within a call.
    task.action = [&](void* a) {
        if (a == arg(1)) {
            scheduled = after_ms(50, 2);
            void* out = nullptr;
            wheel.cancel_timer(victim, &out, 0);
            EXPECT_EQ(out, arg(99));
        }
    };
    after_ms(100, 1);
    clock.set_ms(100);
    // The new timer is due at 150 ms, so it does not count in this pass. The victim, due at 200
    // ms, is gone before the clock reaches it.
    EXPECT_EQ(wheel.expire_due(), 1);
    EXPECT_GT(scheduled, 0);
    clock.set_ms(300);
    wheel.expire_due();
    EXPECT_EQ(task.args(), (std::vector<intptr_t>{1, 2}));
}

TEST_F(TimerWheelTest, WaitTimeIsBoundedByTheEarliestTimer) {
    const TimeValue max = TimeValue::from_msec(300);
    EXPECT_EQ(wheel.wait_time(max), max);
    after_ms(120, 1);
    EXPECT_EQ(wheel.wait_time(max), TimeValue::from_msec(120));
    after_ms(1000, 2);
    clock.set_ms(100);
    EXPECT_EQ(wheel.wait_time(max), TimeValue::from_msec(20));
    clock.set_ms(150);
    // The timer was due at 120 ms and is 30 ms late; the wait becomes zero, not negative.
    EXPECT_EQ(wheel.wait_time(max), TimeValue());
    wheel.expire_due();
    // The next timer is 850 ms away, so the 300 ms limit applies again.
    EXPECT_EQ(wheel.wait_time(max), max);
}

TEST(TimerFreeList, GrowsByIncrementAndCapsIdleNodes) {
    VYN_Locked_Free_List list(VYN_Locked_Free_List::POOLED, 0, 0, 150, 100);
    std::vector<VYN_Timer_Node_T*> taken;
    taken.push_back(list.get_node());
    EXPECT_EQ(list.node_count(), 99) << "grew by 100 when empty";
    // The 99 idle nodes run out and a second growth supplies the other 100, so 200 nodes are out
    // and none is idle. Putting all of them back keeps 150 and deletes 50.
    for (int i = 0; i < 199; ++i) taken.push_back(list.get_node());
    EXPECT_EQ(list.node_count(), 0);
    for (auto* n : taken) list.put_node(n);
    EXPECT_EQ(list.node_count(), 150) << "nodes beyond the high-water mark are deleted";
    list.set_node_count(20);
    EXPECT_EQ(list.node_count(), 20);

    // Lives on the stack, so a plain list must hand it back without ever deleting it. It is
    // declared first in order to outlive the list.
    VYN_Timer_Node_T spare;
    VYN_Locked_Free_List plain(VYN_Locked_Free_List::PLAIN, 0, 0, 0, 100);
    EXPECT_EQ(plain.get_node(), nullptr) << "a plain list does not grow";
    plain.put_node(&spare);
    EXPECT_EQ(plain.get_node(), &spare);
}

TEST(TimerWheelPool, SteadyStateReusesNodes) {
    FakeClock clock;
    auto* list = new VYN_Locked_Free_List(VYN_Locked_Free_List::POOLED, 0, 0, 25000, 100);
    TimerWheel wheel(1024, 100, 0, list, clock.source());
    RecordingTask task;
    for (int round = 0; round < 50; ++round) {
        std::vector<int32_t> ids;
        for (int i = 0; i < 80; ++i)
            ids.push_back(
                wheel.schedule_timer(&task, nullptr, TimeValue::from_msec(i), TimeValue()));
        for (int32_t id : ids) wheel.cancel_timer(id, nullptr, 0);
        // The first timer makes 100 nodes and a round needs just 80. All are back after
        // cancelling, so any other count means a node was lost or a needless growth took place.
        ASSERT_EQ(list->node_count(), 100) << "no node made after the first growth";
    }
}

TEST(TimerWheelLifetime, PendingTimersAreDroppedWithoutCalls) {
    FakeClock clock;
    RecordingTask task;
    {
        // The inner scope destroys the wheel while clock and task are still alive. Every third
        // timer has interval 0, so both one-shot and repeating timers are pending at that point.
        TimerWheel wheel(64, 10, 5, nullptr, clock.source());
        for (int i = 0; i < 500; ++i)
            wheel.schedule_timer(&task, nullptr, TimeValue::from_msec(i),
                                 TimeValue::from_msec(i % 3 * 10));
    }
    EXPECT_TRUE(task.calls.empty());
}
