#include "comlib/Mutex.h"
#include "comlib/ScopedLock.h"
#include "comlib/SingleEvent.h"
#include "comlib/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono;
using comLib::Mutex;
using comLib::ScopedLock;
using comLib::SingleEvent;

namespace {

// Loops until its running flag clears; a gate, when given, holds run until it is set, ignoring
// the flag (a thread that does not answer its stop in time).
class LoopThread : public comLib::Thread {
public:
    explicit LoopThread(SingleEvent* gate = nullptr) : m_gate(gate) {}
    ~LoopThread() override { join(); }

    std::atomic<int> runs{0};
    std::atomic<void*> last_arg{nullptr};
    bool return_at_once = false;
    // Whether the thread has passed its end signal.
    bool end_signalled() const { return m_stopped.size() > 0; }

protected:
    void run(void* arg) override {
        last_arg = arg;
        ++runs;
        if (m_gate) {
            m_gate->wait_infinite();
            return;
        }
        if (return_at_once) return;
        while (is_running()) m_tick.wait(2);
    }

private:
    SingleEvent* m_gate;
    SingleEvent m_tick{false, false};
};

// Whether another thread can take the mutex within two seconds.
bool lockable_elsewhere(Mutex& m) {
    auto f = std::async(std::launch::async, [&m] {
        m.lock();
        m.unlock();
    });
    return f.wait_for(seconds(2)) == std::future_status::ready;
}

template <typename F>
milliseconds elapsed(F&& f) {
    auto t0 = steady_clock::now();
    f();
    return duration_cast<milliseconds>(steady_clock::now() - t0);
}

}  // namespace

TEST(Mutex, IsRecursive) {
    Mutex m;
    m.lock();
    m.lock();
    m.unlock();
    m.unlock();
    EXPECT_TRUE(lockable_elsewhere(m));
}

TEST(ScopedLock, EntersOnceAndLeavesOnce) {
    Mutex m;
    {
        ScopedLock guard(m);
        EXPECT_TRUE(guard.lock());  // second lock through the same guard does not enter again
    }
    EXPECT_TRUE(lockable_elsewhere(m));

    m.lock();  // an outer hold that must survive the guard's explicit unlock and destruction
    {
        ScopedLock guard(m);
        guard.unlock();
        guard.unlock();
    }
    m.unlock();
    EXPECT_TRUE(lockable_elsewhere(m));
}

TEST(SingleEvent, AutoResetReleasesOneWaitPerSetRun) {
    SingleEvent ev(false, false);
    EXPECT_FALSE(ev.wait(0));
    ev.set();
    ev.set();
    EXPECT_TRUE(ev.wait(0));
    EXPECT_FALSE(ev.wait(0));

    SingleEvent initially(false, true);
    EXPECT_TRUE(initially.wait(0));
    EXPECT_FALSE(initially.wait(0));
}

TEST(SingleEvent, ManualResetStaysSet) {
    SingleEvent ev(true, false);
    ev.set();
    EXPECT_TRUE(ev.wait(0));
    EXPECT_TRUE(ev.wait_infinite());
}

TEST(SingleEvent, WaitTimesOutNoEarlierThanAsked) {
    SingleEvent ev(false, false);
    bool got = true;
    EXPECT_GE(elapsed([&] { got = ev.wait(50); }).count(), 50);
    EXPECT_FALSE(got);
}

TEST(SingleEvent, SetFromAnotherThreadReleasesWaiter) {
    SingleEvent ev(false, false);
    std::thread setter([&] { ev.set(); });
    EXPECT_TRUE(ev.wait(10000));
    setter.join();
}

TEST(Thread, StartAndStopHandshake) {
    LoopThread t;
    int token = 0;
    milliseconds took = elapsed([&] { EXPECT_TRUE(t.start(&token, 10000)); });
    EXPECT_LT(took.count(), 10000);
    EXPECT_TRUE(t.is_running());
    EXPECT_FALSE(t.is_finished());

    took = elapsed([&] { EXPECT_TRUE(t.stop(10000)); });
    EXPECT_LT(took.count(), 10000);
    EXPECT_TRUE(t.is_finished());
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(t.last_arg.load(), &token);
}

TEST(Thread, StopBeforeFirstInstructionIsNotLost) {
    for (int i = 0; i < 20; ++i) {
        LoopThread t;
        t.start(nullptr, 0);  // no wait: the thread has most likely not begun yet
        t.request_stop();
        EXPECT_TRUE(t.stop(10000));
        EXPECT_TRUE(t.is_finished()) << "round " << i;
    }
}

TEST(Thread, StopWithoutLiveThreadWaitsItsFullWait) {
    LoopThread never;
    EXPECT_GE(elapsed([&] { EXPECT_TRUE(never.stop(50)); }).count(), 50);
    EXPECT_FALSE(never.is_finished());

    LoopThread ended;
    ended.return_at_once = true;
    EXPECT_TRUE(ended.start(nullptr, 10000));
    while (!ended.end_signalled()) std::this_thread::yield();
    EXPECT_GE(elapsed([&] { EXPECT_TRUE(ended.stop(50)); }).count(), 50);
}

TEST(Thread, RestartRunsAgainAndFinishedStaysSet) {
    LoopThread t;
    ASSERT_TRUE(t.start(nullptr, 10000));
    EXPECT_FALSE(t.start(nullptr, 10000));  // already running: no second thread
    t.stop(10000);
    ASSERT_TRUE(t.is_finished());

    ASSERT_TRUE(t.start(nullptr, 10000));
    EXPECT_TRUE(t.is_finished());
    EXPECT_TRUE(t.is_running());
    t.stop(10000);
    EXPECT_EQ(t.runs, 2);
}

TEST(Thread, StopThatTimesOutLeavesThreadToTheDestructor) {
    SingleEvent gate(true, false);
    auto t = std::make_unique<LoopThread>(&gate);
    ASSERT_TRUE(t->start(nullptr, 10000));
    EXPECT_TRUE(t->stop(20));  // run ignores the flag: the wait elapses, stop still says true
    EXPECT_FALSE(t->is_finished());
    gate.set();
    t.reset();  // joins: the object is not freed under its thread
}
