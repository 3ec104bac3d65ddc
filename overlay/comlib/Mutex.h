// comLib::Mutex: the library's lock.
#pragma once

#include <mutex>

namespace comLib {

// Recursive mutual exclusion: the holding thread may lock again and must unlock as often as it
// locked. Meets BasicLockable, so std::unique_lock and std::condition_variable_any accept it.
// Not copyable; any thread may use it.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Both return 0.
    int lock() {
        m_lock.lock();
        return 0;
    }
    int unlock() {
        m_lock.unlock();
        return 0;
    }
    // Takes the lock when it is free or held by this thread; never waits. True when taken.
    bool try_lock() { return m_lock.try_lock(); }

private:
    std::recursive_mutex m_lock;
};

}  // namespace comLib
