// TimeValue: the timer engine's time and duration, seconds and microseconds.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Kept normalised: |microseconds| < 1000000 and, when seconds is not 0, of the sign of seconds.
// Compares by seconds, then microseconds. A plain value; any thread.
class TimeValue {
public:
    constexpr TimeValue() = default;
    TimeValue(int64_t seconds, int64_t microseconds);

    static TimeValue from_msec(int64_t ms);
    // The monotonic clock, the default time source of every timer queue.
    static TimeValue now();

    int64_t sec() const { return m_sec; }
    int32_t usec() const { return m_usec; }
    // seconds * 1000 + microseconds / 1000, modulo 2^32.
    uint32_t msec() const;
    // The whole value in microseconds.
    int64_t total_usec() const { return m_sec * 1000000 + m_usec; }

    TimeValue operator+(const TimeValue& o) const {
        return {m_sec + o.m_sec, int64_t{m_usec} + o.m_usec};
    }
    TimeValue operator-(const TimeValue& o) const {
        return {m_sec - o.m_sec, int64_t{m_usec} - o.m_usec};
    }
    TimeValue& operator+=(const TimeValue& o) { return *this = *this + o; }
    TimeValue& operator-=(const TimeValue& o) { return *this = *this - o; }

    bool operator==(const TimeValue& o) const { return m_sec == o.m_sec && m_usec == o.m_usec; }
    bool operator!=(const TimeValue& o) const { return !(*this == o); }
    bool operator<(const TimeValue& o) const {
        return m_sec < o.m_sec || (m_sec == o.m_sec && m_usec < o.m_usec);
    }
    bool operator>(const TimeValue& o) const { return o < *this; }
    bool operator<=(const TimeValue& o) const { return !(o < *this); }
    bool operator>=(const TimeValue& o) const { return !(*this < o); }

private:
    int64_t m_sec = 0;
    int32_t m_usec = 0;
};

}  // namespace VYNFramework
