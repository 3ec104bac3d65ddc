/*
 * A flag guarded by a mutex and paired with a condition variable: Set wakes every waiter, and Wait
 * tests the flag under the same lock, so a Set made before the wait began still counts.
 */
#include "agent/platform/ManualResetEvent.h"

namespace morvik {

void ManualResetEvent::Set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_cv.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

ManualResetEvent::WaitResult ManualResetEvent::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_set; }) ? WaitResult::Signalled
                                                                  : WaitResult::TimedOut;
}

}  // namespace morvik
