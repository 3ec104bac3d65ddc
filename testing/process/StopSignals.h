// For the doubles' programs run by hand: serve until SIGINT or SIGTERM. The constructor blocks
// both signals in the calling thread, so create it before starting any thread (they inherit the
// mask) and the signals are taken only here.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>

namespace lumavo::doubles {

class StopSignals {
public:
    StopSignals();
    // Calls `tick` every `period` (and once first) until a stop signal arrives.
    void ServeUntilStopped(const std::function<void()>& tick,
                           std::chrono::milliseconds period = std::chrono::milliseconds(200)) const;

private:
    sigset_t m_signals;
};

}  // namespace lumavo::doubles
