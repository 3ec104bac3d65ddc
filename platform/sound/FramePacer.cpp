/*
 * Paces a stream by sleeping to absolute due times on the steady clock, computed from the running
 * sample count, so sleep errors do not add up.
 */
#include "platform/sound/FramePacer.h"

#include <thread>

#include "platform/sound/AudioDevice.h"

namespace sound {

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FramePacer::Wait(size_t count) {
    if (m_startNs == 0) {
        m_start = std::chrono::steady_clock::now();
        m_startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        m_start.time_since_epoch()).count();
    } else {
        // With 960 samples paced and a kCallRate of 48000, this call is due 20 ms after the start.
        auto due = m_start + std::chrono::nanoseconds(m_samples * 1000000000ull / kCallRate);
        std::this_thread::sleep_until(due);
    }
    m_samples += count;
}

}  // namespace sound
