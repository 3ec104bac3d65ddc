/*
 * Keeps SIGINT and SIGTERM blocked and collects them with sigtimedwait, so no handler is needed
 * and the wait itself paces the ticks.
 */
#include "testing/process/StopSignals.h"

#include <pthread.h>

namespace lumavo::doubles {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

void StopSignals::ServeUntilStopped(const std::function<void()>& tick,
                                    std::chrono::milliseconds period) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>((period - seconds).count() * 1000 * 1000)};
    do {
        tick();
    } while (sigtimedwait(&m_signals, nullptr, &wait) <= 0);
}

}  // namespace lumavo::doubles
