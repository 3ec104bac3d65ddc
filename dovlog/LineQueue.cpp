/*
 * Passes lines from the logging threads to the sender under one mutex, dropping the oldest when
 * full.
 */
#include "dovlog/LineQueue.h"

namespace dovlog {

void LineQueue::Push(std::string line) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasEmpty = m_lines.empty();
        m_lines.push_back(std::move(line));
        // With a bound of 3, the fourth push prints "size[4]>max_size[3]" and leaves three lines.
        if (m_lines.size() > m_bound) {
            if (m_console) {
                std::fprintf(m_console, "size[%d]>max_size[%d]\n", static_cast<int>(m_lines.size()),
                             static_cast<int>(m_bound));
            }
            m_lines.pop_front();
        }
    }
    // Waking only on the change from empty is enough for a single waiting thread; several waiters
    // would need a notice for each line.
    if (wasEmpty) m_ready.notify_one();
}

bool LineQueue::TryPop(std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lines.empty()) return false;
    line = std::move(m_lines.front());
    m_lines.pop_front();
    return true;
}

bool LineQueue::WaitPop(std::string& line) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_closed || !m_lines.empty(); });
    // Closing wins over queued lines: they stay in the queue, where TryPop can still take them.
    if (m_closed) return false;
    line = std::move(m_lines.front());
    m_lines.pop_front();
    return true;
}

void LineQueue::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a waiter cannot miss the notice between testing the condition
        // and going to sleep.
        m_closed = true;
    }
    m_ready.notify_all();
}

size_t LineQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.size();
}

}  // namespace dovlog
