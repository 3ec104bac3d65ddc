/*
 * Timed waits on one condition variable, cut short by a stop flag that is never cleared. Durations
 * are first multiplied by a scale that all sleepers of the process share.
 */
#include "agent/platform/Sleeper.h"

#include <atomic>

namespace morvik {
namespace {

std::atomic<double> g_sleeperTimeScale{1.0};

std::chrono::microseconds Scaled(std::chrono::milliseconds duration) {
    // Microseconds keep what milliseconds would cut off: 20 ms at a scale of 0.01 is 200 us, not
    // 0.
    return std::chrono::duration_cast<std::chrono::microseconds>(
        duration * g_sleeperTimeScale.load(std::memory_order_relaxed));
}

}  // namespace

bool Sleeper::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, Scaled(duration), [this] { return m_stopped; });
    return !m_stopped;
}

Sleeper::Until Sleeper::SleepUntil(std::chrono::milliseconds limit,
                                   const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, Scaled(limit), [&] { return m_stopped || done(); });
    // A stop ends the wait too, so `done` is asked again. It runs under m_mutex and must not call
    // back into this Sleeper.
    if (done()) return Until::Done;
    return m_stopped ? Until::Stopped : Until::TimedOut;
}

void Sleeper::Wake() {
    // Taking the lock orders the waker's change before the waiter's next test of `done`.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_cv.notify_all();
}

void Sleeper::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_cv.notify_all();
}

bool Sleeper::Stopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void Sleeper::SetTimeScale(double scale) {
    g_sleeperTimeScale.store(scale, std::memory_order_relaxed);
}

}  // namespace morvik
