/*
 * Folds each echo into running sums, so that mean delay, jitter and late count need no stored
 * samples.
 */
#include "platform/bandwidth/ProbeStats.h"

#include <cstdlib>

namespace lumavo::bandwidth {

void ProbeStats::OnEcho(uint32_t sequence, int64_t rtt_us, bool after_end) {
    // Also keeps m_last_rtt_us from going back to its negative "no echo yet" mark.
    if (rtt_us < 0) rtt_us = 0;
    m_echoes += 1;
    m_rtt_sum_us += rtt_us;
    // After sequences 0 and 2, an echo of 1 is late; the highest stays 2.
    if (after_end || static_cast<int64_t>(sequence) < m_highest) m_late += 1;
    if (static_cast<int64_t>(sequence) > m_highest) m_highest = sequence;
    if (m_last_rtt_us >= 0) {
        const double d = static_cast<double>(std::llabs(rtt_us - m_last_rtt_us));
        m_jitter_us += (d - m_jitter_us) / 16.0;
    }
    m_last_rtt_us = rtt_us;
}

double ProbeStats::delay_ms() const {
    return m_echoes == 0 ? 0.0 : static_cast<double>(m_rtt_sum_us) / m_echoes / 1000.0;
}

}  // namespace lumavo::bandwidth
