// The clock of devices without their own pace: sample n of a stream is due at start + n / rate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sound {

class FramePacer {
public:
    // Waits until the `count` samples after those already paced are due; the first call starts
    // the clock and returns at once.
    void Wait(size_t count);
    // The steady-clock time (ns) of the first sample; 0 before the first Wait.
    int64_t Start() const { return m_startNs; }

private:
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_samples = 0;
    int64_t m_startNs = 0;
};

int64_t MonotonicNs();

}  // namespace sound
