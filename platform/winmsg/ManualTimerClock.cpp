/*
 * Callbacks run inside Advance on the caller's thread, and the map is searched afresh after each
 * one, since a callback may start or stop timers.
 */
#include "platform/winmsg/ManualTimerClock.h"

#include <algorithm>
#include <utility>

namespace lumavo::winmsg {

void ManualTimerClock::Start(TimerKey key, uint32_t intervalMs, std::function<void()> fire) {
    // An interval of 0 would leave the due time unchanged and keep Advance looping forever.
    const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    ++m_sequence;
    m_timers[key] = Timer{interval, m_now + interval, m_sequence, std::move(fire)};
}

bool ManualTimerClock::Stop(TimerKey key) { return m_timers.erase(key) > 0; }

void ManualTimerClock::StopAll(const void* owner) {
    std::erase_if(m_timers, [owner](const auto& entry) { return entry.first.owner == owner; });
}

void ManualTimerClock::Advance(uint64_t ms) {
    const uint64_t end = m_now + ms;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due > end) continue;
            if (next == m_timers.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.sequence < next->second.sequence)) {
                next = it;
            }
        }
        if (next == m_timers.end()) break;
        m_now = next->second.due;
        // Rescheduled before firing, while the iterator is still valid. From time 0, interval 10
        // and Advance(25) fire at 10 and 20 and leave 30 due.
        next->second.due += next->second.interval;
        // The callback may stop or replace its own timer: fire a copy.
        auto fire = next->second.fire;
        fire();
    }
    m_now = end;
}

}  // namespace lumavo::winmsg
