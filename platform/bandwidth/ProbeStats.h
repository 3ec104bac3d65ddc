// ProbeStats: the running figures of one test's echoes (no clock, no socket).
#pragma once

#include <cstdint>

namespace lumavo::bandwidth {

class ProbeStats {
public:
    // An echo of datagram `sequence` came back after `rtt_us`; `after_end` when the test had
    // already ended.
    void OnEcho(uint32_t sequence, int64_t rtt_us, bool after_end);

    int echoes() const { return m_echoes; }
    int late() const { return m_late; }
    // Mean round trip in ms (0 without echoes).
    double delay_ms() const;
    // RFC 3550 interarrival jitter over consecutive round trips, in ms.
    double jitter_ms() const { return m_jitter_us / 1000.0; }

private:
    int m_echoes = 0;
    int m_late = 0;
    int64_t m_rtt_sum_us = 0;
    int64_t m_last_rtt_us = -1;
    double m_jitter_us = 0;
    int64_t m_highest = -1;  // highest sequence echoed so far
};

}  // namespace lumavo::bandwidth
