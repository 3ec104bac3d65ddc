// comLib::SingleEvent: one event that threads signal and wait for.
#pragma once

#include <condition_variable>
#include <mutex>

namespace comLib {

// An auto-reset event (the library's only use) lets one set release exactly one wait; a set with
// nobody waiting stays pending until the next wait, and two sets before a wait release one wait.
// A manual-reset event stays set once set (there is no reset). Waits use a monotonic clock. Any
// thread may set or wait; the object must outlive every waiter.
class SingleEvent {
public:
    SingleEvent(bool manual_reset, bool initially_set);
    SingleEvent(const SingleEvent&) = delete;
    SingleEvent& operator=(const SingleEvent&) = delete;

    // Signals the event; true.
    bool set();
    // True when the event was (or becomes) signalled within ms milliseconds; false on time-out.
    // ms 0 or less tests without waiting.
    bool wait(int ms);
    // Waits without limit; true.
    bool wait_infinite();

private:
    bool take_locked();

    const bool m_manual;  // a manual-reset event is not cleared by a wait
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_signalled;  // guarded by m_lock
};

}  // namespace comLib
