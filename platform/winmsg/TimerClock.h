// The one clock seam behind every kit timer (window timers, timers with a procedure, control
// timers). A timer is named by a key chosen by its owner; starting a key that runs replaces it
// (new interval, counted from now). Callbacks run on the GUI thread and may start or stop timers,
// including their own.
#pragma once

#include <cstdint>
#include <functional>

namespace lumavo::winmsg {

// Who a timer belongs to (a window, a control or a procedure) and its id there.
struct TimerKey {
    const void* owner = nullptr;
    uintptr_t id = 0;
    bool operator<(const TimerKey& other) const {
        return owner != other.owner ? owner < other.owner : id < other.id;
    }
    bool operator==(const TimerKey& other) const = default;
};

class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    // Starts (or restarts) `key` firing every `intervalMs` (at least 1 ms).
    virtual void Start(TimerKey key, uint32_t intervalMs, std::function<void()> fire) = 0;
    // False when `key` was not running.
    virtual bool Stop(TimerKey key) = 0;
    // Stops every timer of `owner` (a window or control that goes away).
    virtual void StopAll(const void* owner) = 0;
};

}  // namespace lumavo::winmsg
