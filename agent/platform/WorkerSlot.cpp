/*
 * Runs one body at a time on its own thread; a thread still finishing after Done is parked in
 * m_retired, so that Start need not wait for it.
 */
#include "agent/platform/WorkerSlot.h"

namespace morvik {

bool WorkerSlot::Start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_busy.load()) return false;
    if (m_thread.joinable()) {
        if (m_ended->load())
            m_thread.join();  // it has returned or is returning
        else
            m_retired.push_back(std::move(m_thread));
    }
    // Set before the thread starts, or a quick body's Done would be overwritten.
    m_busy.store(true);
    m_ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([body = std::move(body), ended = m_ended] {
        body();
        ended->store(true);
    });
    return true;
}

void WorkerSlot::CloseAndJoin() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        threads = std::move(m_retired);
        if (m_thread.joinable()) threads.push_back(std::move(m_thread));
    }
    // Joined without the lock, so a body calling Start gets false and cannot deadlock.
    for (std::thread& thread : threads) thread.join();
}

}  // namespace morvik
