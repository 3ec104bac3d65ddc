// A time source that moves only when the test says so.
#pragma once

#include <atomic>
#include <cstdint>

#include "timer/TimeValue.h"

namespace VYNFramework::testing {

class FakeClock {
public:
    TimeValue now() const { return TimeValue(0, m_usec.load()); }
    void set_ms(int64_t ms) { m_usec.store(ms * 1000); }
    void advance_ms(int64_t ms) { m_usec.fetch_add(ms * 1000); }
    // For TimerQueue::TimeSource.
    auto source() {
        return [this] { return now(); };
    }

private:
    std::atomic<int64_t> m_usec{0};
};

}  // namespace VYNFramework::testing
