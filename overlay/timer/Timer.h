// Timer: the thread that drives one timer wheel.
#pragma once

#include <atomic>

#include "comlib/SingleEvent.h"
#include "comlib/Thread.h"
#include "log/Logger.h"
#include "timer/TimerWheel.h"

namespace VYNFramework {

// Waits until the earliest timer falls due, at most 300 ms at a time, then expires what is due.
// A timer scheduled during a wait is noticed when that wait ends. request_stop and stop wake the
// wait at once. Owns its wheel; the wheel outlives the thread (the destructor joins first).
class Timer : public comLib::Thread {
public:
    static constexpr int kMaxWaitMs = 300;

    // Takes ownership of `queue` (may be null: attach one later). The logger is named "Timer"
    // for an empty `name`, else `name` followed by "_Timer".
    Timer(TimerWheel* queue, const char* name);
    ~Timer() override;

    bool request_stop() override;
    bool start(void* arg, int wait_ms) override;
    bool stop(int wait_ms) override;

    // Takes ownership of `queue`; 0, or -1 when a queue is already attached (it is not taken).
    int attach_queue(int ignored, int value, TimerWheel* queue);
    TimerWheel* queue() const { return m_queue; }

protected:
    void run(void* arg) override;

private:
    TimerWheel* m_queue;  // owned
    int m_attached;
    int m_attach_value = 0;  // stored, never read
    comLib::SingleEvent m_wake{false, false};
    std::atomic<bool> m_stopping{false};  // a stop waits: poll the running flag briefly
    Logger m_log;
};

}  // namespace VYNFramework
