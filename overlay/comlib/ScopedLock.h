// comLib::ScopedLock: scope guard of a comLib::Mutex.
#pragma once

#include "comlib/Mutex.h"

namespace comLib {

// Locks the mutex on construction and unlocks it on destruction. lock and unlock may be called in
// between; the guard enters the mutex at most once, so an explicit unlock followed by destruction
// leaves it once. The mutex must outlive the guard; the guard belongs to one thread.
class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex) : m_mutex(mutex) { lock(); }
    ~ScopedLock() { unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Enters the mutex unless this guard already holds it; always true.
    bool lock() {
        if (!m_held) {
            m_held = true;
            m_mutex.lock();
        }
        return true;
    }
    // Leaves the mutex when this guard holds it.
    void unlock() {
        if (m_held) {
            m_held = false;
            m_mutex.unlock();
        }
    }

private:
    Mutex& m_mutex;       // guarded, not owned
    bool m_held = false;  // whether this guard holds the mutex now
};

}  // namespace comLib
