// A manual-reset event: stays set until Reset; Wait returns at once while it is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace morvik {

class ManualResetEvent {
public:
    enum class WaitResult { Signalled, TimedOut };

    explicit ManualResetEvent(bool initiallySet) : m_set(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or `timeout` passed.
    WaitResult Wait(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
};

}  // namespace morvik
