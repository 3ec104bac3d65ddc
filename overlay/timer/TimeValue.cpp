/*
 * Builds normalised second and microsecond pairs, which the field-by-field comparisons and the
 * expiry arithmetic of the timer queue rely on.
 */
#include "timer/TimeValue.h"

#include "src/sys/TimeOfDay.h"

namespace VYNFramework {
namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
}  // namespace

TimeValue::TimeValue(int64_t seconds, int64_t microseconds) {
    seconds += microseconds / kMicrosPerSecond;
    microseconds %= kMicrosPerSecond;
    // Borrows or carries one second so that both parts agree in sign: (2, -300000) becomes (1,
    // 700000), and (-1, 300000) becomes (0, -700000).
    if (seconds >= 1 && microseconds < 0) {
        seconds -= 1;
        microseconds += kMicrosPerSecond;
    } else if (seconds < 0 && microseconds > 0) {
        seconds += 1;
        microseconds -= kMicrosPerSecond;
    }
    m_sec = seconds;
    m_usec = static_cast<int32_t>(microseconds);
}

TimeValue TimeValue::from_msec(int64_t ms) {
    return {ms / 1000, (ms % 1000) * 1000};
}

TimeValue TimeValue::now() {
    timeval tv{};
    vyn_monotonic_time(&tv);
    return {tv.tv_sec, tv.tv_usec};
}

uint32_t TimeValue::msec() const {
    return static_cast<uint32_t>(static_cast<uint64_t>(m_sec) * 1000u +
                                 static_cast<uint64_t>(m_usec / 1000));
}

}  // namespace VYNFramework
