/*
 * Implements the event as a flag under a mutex with a condition variable. set raises the flag and
 * wakes waiters; both waits finish in take_locked, which decides the result.
 */
#include "comlib/SingleEvent.h"

#include <chrono>

namespace comLib {

SingleEvent::SingleEvent(bool manual_reset, bool initially_set)
    : m_manual(manual_reset), m_signalled(initially_set) {}

bool SingleEvent::set() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_signalled = true;
    }
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
    return true;
}

// The caller holds m_lock, so testing and clearing are one step and two waiters cannot consume the
// same set.
bool SingleEvent::take_locked() {
    if (!m_signalled) return false;
    if (!m_manual) m_signalled = false;
    return true;
}

bool SingleEvent::wait(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (ms > 0) {
        m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; });
    }
    return take_locked();
}

bool SingleEvent::wait_infinite() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cond.wait(lock, [this] { return m_signalled; });
    return take_locked();
}

}  // namespace comLib
