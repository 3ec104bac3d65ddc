/*
 * Keeps a count under one mutex and wakes the waiters when it reaches zero.
 */
#include "transaction/SendCountdown.h"

#include <chrono>

namespace VYNFramework {

void SendCountdown::add() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_remaining;
}

void SendCountdown::count_down() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The test for zero keeps a surplus call from wrapping the unsigned count.
    if (m_remaining > 0 && --m_remaining == 0) m_done.notify_all();
}

bool SendCountdown::wait(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A negative time counts as 0, which checks the count without waiting.
    return m_done.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                           [this] { return m_remaining == 0; });
}

size_t SendCountdown::remaining() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_remaining;
}

}  // namespace VYNFramework
