/*
 * Tests the task executor through tasks that report back to the test. CountingTask writes its id
 * to a shared Tally when run and bumps the release count when released, while GateTask occupies a
 * worker until the test sets a shared flag. A test holds workers with gates, pushes counting
 * tasks, waits on the Tally with a time limit and then compares the starts with the releases. The
 * Tally is read without its lock only after Stop has returned.
 */
#include "biz/Services/AsyncTaskExecutorImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Counts runs and releases; records the order of starts.
struct Tally {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> started;
    int released = 0;

    // The count is checked under the lock before sleeping, so a total reached earlier returns at
    // once. False means that 10 seconds passed with fewer than n releases.
    bool WaitReleased(int n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return released >= n; });
    }
};

class CountingTask final : public ITask {
public:
    CountingTask(Tally& tally, int id, bool throws = false) : m_tally(tally), m_id(id), m_throws(throws) {}
    void Run() override {
        {
            std::lock_guard<std::mutex> guard(m_tally.lock);
            m_tally.started.push_back(m_id);
        }
        // The id is recorded before the throw, so a failing task still counts as started; whether
        // it also gets released is up to the executor, which is what the test looks at.
        if (m_throws) throw std::runtime_error("task failed");
    }
    void Release() override {
        {
            std::lock_guard<std::mutex> guard(m_tally.lock);
            ++m_tally.released;
        }
        m_tally.changed.notify_all();
        // Must stay last: the members, m_tally included, are gone after this.
        delete this;
    }

private:
    // Private, so that a task can end only through Release; a stack object or a delete from
    // outside does not compile.
    ~CountingTask() = default;
    Tally& m_tally;
    int m_id;
    bool m_throws;
};

// Blocks its worker until opened.
class GateTask final : public ITask {
public:
    explicit GateTask(std::atomic<bool>& entered, std::mutex& lock, std::condition_variable& cv,
                      bool& open)
        : m_entered(entered), m_lock(lock), m_cv(cv), m_open(open) {}
    void Run() override {
        m_entered = true;
        m_cv.notify_all();
        std::unique_lock<std::mutex> guard(m_lock);
        m_cv.wait(guard, [&] { return m_open; });
    }
    void Release() override { delete this; }

private:
    ~GateTask() = default;
    std::atomic<bool>& m_entered;
    std::mutex& m_lock;
    std::condition_variable& m_cv;
    bool& m_open;
};

TEST(AsyncTaskExecutor, RunsTasksInPushOrderAndReleasesAThrowingTask) {
    AsyncTaskExecutorImpl executor;
    std::atomic<bool> entered{false};
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    // One worker is held by the gate, so the other runs the queue alone, in order.
    executor.Push(new GateTask(entered, lock, cv, open));
    Tally tally;
    for (int i = 0; i < 50; ++i) executor.Push(new CountingTask(tally, i, i == 10));
    executor.Start();
    // The throwing task with id 10 counts too: if its exception ended the worker or skipped
    // Release, the total would stop short of 50.
    ASSERT_TRUE(tally.WaitReleased(50));
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    cv.notify_all();
    executor.Stop();
    ASSERT_EQ(tally.started.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(tally.started[static_cast<size_t>(i)], i);
}

TEST(AsyncTaskExecutor, FourPushingThreadsRunEachTaskOnce) {
    AsyncTaskExecutorImpl executor;
    executor.Start();
    Tally tally;
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t) {
        pushers.emplace_back([&, t] {
            // Ids from different threads cannot meet: thread 0 gives 0 to 249 and thread 3 gives
            // 3000 to 3249.
            for (int i = 0; i < 250; ++i) executor.Push(new CountingTask(tally, t * 1000 + i));
        });
    }
    for (std::thread& t : pushers) t.join();
    ASSERT_TRUE(tally.WaitReleased(1000));
    executor.Stop();
    std::vector<int> ids = tally.started;
    std::sort(ids.begin(), ids.end());
    // Sorting puts equal ids side by side. The size alone would not do, as one lost task and one
    // run twice still make 1000.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(AsyncTaskExecutor, StopWaitsForRunningTasksAndReleasesQueuedOnesUnrun) {
    AsyncTaskExecutorImpl executor;
    executor.Start();
    std::atomic<bool> entered1{false}, entered2{false};
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    executor.Push(new GateTask(entered1, lock, cv, open));
    executor.Push(new GateTask(entered2, lock, cv, open));
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(cv.wait_for(guard, std::chrono::seconds(10), [&] { return entered1 && entered2; }));
    }
    Tally tally;
    // Both gates have been entered by now, so these two tasks stay in the queue with no worker
    // free to take them.
    executor.Push(new CountingTask(tally, 1));
    executor.Push(new CountingTask(tally, 2));
    // Stop blocks until the gates open, so it needs its own thread. The gates open only once
    // IsStopped is true; opened earlier, a freed worker could run the queued tasks.
    std::thread stopper([&] { executor.Stop(); });
    while (!executor.IsStopped()) std::this_thread::yield();  // Stop has marked; workers still busy
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    cv.notify_all();
    stopper.join();
    EXPECT_TRUE(tally.started.empty());
    EXPECT_EQ(tally.released, 2);

    executor.Push(new CountingTask(tally, 3));  // after Stop: released at once
    EXPECT_TRUE(tally.started.empty());
    EXPECT_EQ(tally.released, 3);
    EXPECT_FALSE(executor.IsRunning());
    EXPECT_TRUE(executor.IsStopped());
}

TEST(AsyncTaskExecutor, RestartsAfterStop) {
    AsyncTaskExecutorImpl executor;
    executor.Start();
    executor.Stop();
    executor.Start();
    Tally tally;
    executor.Push(new CountingTask(tally, 1));
    EXPECT_TRUE(tally.WaitReleased(1));
    executor.Stop();
    EXPECT_EQ(tally.started.size(), 1u);
}

}  // namespace
