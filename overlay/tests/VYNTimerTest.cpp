/*
 * Exercises a timer both with and without a thread of its own. One test hands the timer a fake
 * time source and calls expire_due itself, so long periods pass at once; the threaded tests call
 * start, schedule tasks with real delays and then stop. The task behind them records when it was
 * called and with which argument, under a mutex, so the test thread can wait for a number of calls
 * and then compare times. The last test makes the same round through the shared TimerManager
 * instance.
 */
#include "timer/VYNTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "FakeClock.h"
#include "timer/TimerManager.h"

using namespace VYNFramework;
using VYNFramework::testing::FakeClock;

namespace {

// Collects the monotonic times of its calls; tests wait for a count.
class WaitingTask : public VYNTimerTask {
public:
    int on_timeout(const TimeValue&, void* arg) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The time is taken while the lock is held, so entries stand in the order the calls came
        // in.
        m_fired.push_back({std::chrono::steady_clock::now(), arg});
        m_cond.notify_all();
        return 0;
    }
    bool wait_for(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is tested before sleeping, so calls that came in earlier are not missed; after
        // 10 seconds without enough of them the result is false.
        return m_cond.wait_for(lock, std::chrono::seconds(10),
                               [&] { return m_fired.size() >= count; });
    }
    std::chrono::steady_clock::time_point time(size_t i) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fired.at(i).first;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fired.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::pair<std::chrono::steady_clock::time_point, void*>> m_fired;
};

}  // namespace

TEST(VYNTimer, ScheduleResultsAndCancelGuards) {
    VYNTimer timer("Test");
    WaitingTask task;
    EXPECT_EQ(timer.schedule(nullptr, 10, nullptr, false), -1);
    const int32_t id = timer.schedule(&task, 1000, reinterpret_cast<void*>(5), false);
    EXPECT_GT(id, 0);
    // A marker that no timer carries, so an untouched output can be told from one that was
    // written.
    void* out = reinterpret_cast<void*>(1);
    timer.cancel(0, &out);
    timer.cancel(-1, &out);
    EXPECT_EQ(out, reinterpret_cast<void*>(1)) << "ids of 0 and below are ignored";
    // Cancelling a pending timer hands back the argument it was scheduled with.
    timer.cancel(id, &out);
    EXPECT_EQ(out, reinterpret_cast<void*>(5));
}

TEST(VYNTimer, DrivenByItsTimeSourceWithoutThread) {
    FakeClock clock;
    VYNTimer timer("Test", clock.source());
    WaitingTask task;
    timer.schedule(&task, 20000, nullptr, true);  // a 20 s period, reached without waiting
    // One millisecond short of the period nothing is due; the next one makes it 20000 and the task
    // runs. Another 20000 then gives exactly one more run.
    clock.advance_ms(19999);
    EXPECT_EQ(timer.expire_due(), 0);
    clock.advance_ms(1);
    EXPECT_EQ(timer.expire_due(), 1);
    clock.advance_ms(20000);
    EXPECT_EQ(timer.expire_due(), 1);
    EXPECT_EQ(task.count(), 2u);
}

TEST(VYNTimerThread, FiresNoEarlierThanItsDelay) {
    VYNTimer timer("Test");
    WaitingTask task;
    ASSERT_TRUE(timer.start(nullptr, 10000));
    // Taken before scheduling, so the measured gap includes the whole delay and cannot come out
    // shorter than it.
    const auto begin = std::chrono::steady_clock::now();
    timer.schedule(&task, 50, nullptr, false);
    timer.schedule(&task, 120, nullptr, false);
    ASSERT_TRUE(task.wait_for(2));
    EXPECT_GE(task.time(0) - begin, std::chrono::milliseconds(50));
    EXPECT_GE(task.time(1) - begin, std::chrono::milliseconds(120));
    EXPECT_TRUE(timer.stop(5000));
    EXPECT_TRUE(timer.is_finished());
}

TEST(VYNTimerThread, RepeatsAndSchedulesFromOtherThreads) {
    VYNTimer timer("Test");
    WaitingTask task;
    const int32_t repeating = timer.schedule(&task, 20, nullptr, true);  // before the start
    ASSERT_TRUE(timer.start(nullptr, 10000));
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Delays run from 1 to 30 ms, so timers keep expiring while other threads are
                // still adding and cancelling.
                const int32_t id = timer.schedule(&task, 1 + i % 30, nullptr, false);
                if (i % 2) timer.cancel(id, nullptr);
            }
        });
    for (auto& c : callers) c.join();
    // Each of the 4 threads leaves its 100 even-numbered timers alone, which makes 400 calls; the
    // 3 more leave room for the repeating timer.
    ASSERT_TRUE(task.wait_for(400 + 3));
    timer.cancel(repeating, nullptr);
    EXPECT_TRUE(timer.stop(5000));
    EXPECT_TRUE(timer.is_finished());
}

TEST(VYNTimerThread, StopsAndRestarts) {
    VYNTimer timer("Test");
    WaitingTask task;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(timer.start(nullptr, 10000));
        timer.schedule(&task, 10, nullptr, false);
        // The task keeps its entries across rounds, so round 0 waits for 1 call, round 1 for 2 and
        // round 2 for 3.
        ASSERT_TRUE(task.wait_for(static_cast<size_t>(round) + 1));
        EXPECT_TRUE(timer.stop(5000));
        EXPECT_TRUE(timer.is_finished());
    }
}

TEST(TimerManager, OneInstanceUntilReleased) {
    TimerManager* m = TimerManager::instance();
    EXPECT_EQ(TimerManager::instance(), m);
    ASSERT_TRUE(m->start(nullptr, 10000));
    WaitingTask task;
    m->schedule(&task, 5, nullptr, false);
    EXPECT_TRUE(task.wait_for(1));
    // The thread is stopped while the task still exists, and the instance is released only after
    // that.
    m->stop(5000);
    TimerManager::release();
}
