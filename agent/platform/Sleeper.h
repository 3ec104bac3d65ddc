// The one place where the agent's threads wait a fixed time. Stop ends every wait at once and
// makes later waits return at once, so that shut-down never waits for a back-off. Tests shrink
// every wait through the process-wide time scale.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace morvik {

class Sleeper {
public:
    Sleeper() = default;
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    // Sleeps `duration` times the time scale; false when stopped (before or during the wait).
    bool SleepFor(std::chrono::milliseconds duration);
    // Waits up to `limit` times the time scale until `done` holds (Done wins over a stop).
    // `done` is tested before the wait and after every Wake, so whoever makes it true must call
    // Wake afterwards.
    enum class Until { Done, TimedOut, Stopped };
    Until SleepUntil(std::chrono::milliseconds limit, const std::function<bool()>& done);
    // Makes the waits of SleepUntil test their condition again.
    void Wake();
    void Stop();
    bool Stopped() const;

    // Every wait of every sleeper is multiplied by `scale` (1 by default).
    static void SetTimeScale(double scale);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopped = false;
};

}  // namespace morvik
