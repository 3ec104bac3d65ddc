// The lines waiting for the log server, oldest first, at most `bound` of them: a push beyond the
// bound prints "size[%d]>max_size[%d]" to the console and drops the oldest line.
//
// Writers on any thread push under a short lock and never wait for the network; the sender
// thread waits for a line and takes it. Close() wakes the sender for good.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace dovlog {

constexpr size_t kServerQueueBound = 1000000;

class LineQueue {
public:
    // console receives the overflow notice; nullptr prints nothing.
    explicit LineQueue(size_t bound = kServerQueueBound, FILE* console = stdout)
        : m_bound(bound), m_console(console) {}

    void Push(std::string line);
    // Takes the oldest line; false when none is queued.
    bool TryPop(std::string& line);
    // Waits for a line and takes it; false once the queue is closed.
    bool WaitPop(std::string& line);
    void Close();
    size_t Size() const;

private:
    const size_t m_bound;
    FILE* const m_console;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_lines;
    bool m_closed = false;
};

}  // namespace dovlog
