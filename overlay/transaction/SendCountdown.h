// SendCountdown: counts the requests still to be sent at least once, so that a caller can wait
// until each has gone out before it sends something that must follow them (the withdrawals of a
// leave before the Leave request).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace VYNFramework {

// Any thread; shared by the caller and the parameters of the requests it counts.
class SendCountdown {
public:
    // One more request to wait for.
    void add();
    // One request was sent, or ended without a send.
    void count_down();
    // Waits until no request is left or `ms` milliseconds have passed (monotonic clock); true
    // when none is left.
    bool wait(int ms);
    // Requests not yet sent.
    size_t remaining() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_remaining = 0;  // guarded by m_mutex
};

}  // namespace VYNFramework
