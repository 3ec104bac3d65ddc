// VYNTimer: the timer facade the library schedules on; one thread, one wheel, one node pool.
#pragma once

#include <cstdint>
#include <memory>

#include "timer/Timer.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

// Built stopped: timers may be scheduled before start and fall due once the thread runs.
// schedule and cancel may be called from any thread, also from a task's on_timeout. The owner
// stops the thread before deleting the facade; pending timers are then dropped without calls.
class VYNTimer {
public:
    // A wheel of 1024 spokes of 128 ms over a pooled node list, and its thread (not started).
    // `now` is the wheel's time source (tests drive their own and call expire_due).
    explicit VYNTimer(const char* name, TimerQueue::TimeSource now = TimeValue::now);
    virtual ~VYNTimer();
    VYNTimer(const VYNTimer&) = delete;
    VYNTimer& operator=(const VYNTimer&) = delete;

    // Starts the thread and waits up to wait_ms for it to begin.
    bool start(void* arg, int wait_ms);
    // Stops the thread, waiting up to wait_ms. Always true.
    bool stop(int wait_ms);
    // True when the thread has finished (or there is none).
    bool is_finished() const;

    // A timer calling task->on_timeout(now, arg) after delay_ms and, with `repeat`, every
    // delay_ms after that, keeping its phase. Returns its id (above 0); -1 for a null task or no
    // free id, -2 without a queue.
    int32_t schedule(VYNTimerTask* task, int32_t delay_ms, void* arg, bool repeat);
    // Cancels a pending timer and writes its argument to arg_out (when given); ids of 0 and below
    // and timers no longer pending are ignored (arg_out untouched).
    void cancel(int32_t id, void** arg_out);

    // Expires what is due now on the caller's thread; the timer thread does the same. For
    // owners that drive the facade with their own time source. Returns how many expired.
    int expire_due();

private:
    std::unique_ptr<Timer> m_thread;
};

}  // namespace VYNFramework
