// The library's clock for its long waits (the call watchdog's 20 seconds): the steady clock, or
// in tests a manual clock that only Advance moves. A waiter registers its mutex and condition
// variable so that Advance wakes it to look at the new time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class BizClock {
public:
    using Time = std::chrono::steady_clock::time_point;

    static Time Now();

    // Waits (lock held on entry and return) until pred() or the deadline passed on this clock;
    // pred()'s value at the end.
    template <typename Pred>
    static bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                          Time deadline, Pred pred) {
        while (!pred()) {
            if (Now() >= deadline) return pred();
            if (Manual()) {
                changed.wait(lock);
            } else {
                changed.wait_until(lock, deadline);
            }
        }
        return true;
    }

    // Tests: switches to the manual clock (starting at the current time) or back.
    static void SetManual(bool manual);
    // Tests: moves the manual clock on and wakes every registered waiter.
    static void Advance(std::chrono::milliseconds step);

    // Registers a waiter for the life of the object.
    class Waiter {
    public:
        Waiter(std::mutex& lock, std::condition_variable& changed);
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

    private:
        std::mutex& m_lock;
        std::condition_variable& m_changed;
        friend class BizClock;
    };

private:
    static bool Manual();
};
