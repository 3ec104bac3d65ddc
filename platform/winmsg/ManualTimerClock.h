// A timer clock that tests drive: time moves only in `Advance`, which fires every timer that falls
// due on the way, in order of due time (equal times in the order they were started), each as many
// times as it falls due.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/winmsg/TimerClock.h"

namespace lumavo::winmsg {

class ManualTimerClock : public ITimerClock {
public:
    void Start(TimerKey key, uint32_t intervalMs, std::function<void()> fire) override;
    bool Stop(TimerKey key) override;
    void StopAll(const void* owner) override;

    // Moves time on by `ms`, firing what falls due.
    void Advance(uint64_t ms);
    uint64_t Now() const { return m_now; }
    size_t Running() const { return m_timers.size(); }

private:
    struct Timer {
        uint32_t interval = 0;
        uint64_t due = 0;
        uint64_t sequence = 0;  // start order, for equal due times
        std::function<void()> fire;
    };

    std::map<TimerKey, Timer> m_timers;
    uint64_t m_now = 0;
    uint64_t m_sequence = 0;
};

}  // namespace lumavo::winmsg
