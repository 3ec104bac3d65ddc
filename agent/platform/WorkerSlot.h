// One short-lived worker thread at a time (the reconnect or the re-authentication thread).
// Start runs the body on a new thread unless the slot is busy; the body calls Done when the work
// is over (it may still report afterwards). Join waits for every thread the slot started; after
// Close no thread starts again.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvik {

class WorkerSlot {
public:
    WorkerSlot() = default;
    ~WorkerSlot() { CloseAndJoin(); }
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    // False when busy or closed.
    bool Start(std::function<void()> body);
    void Done() { m_busy.store(false); }
    bool Busy() const { return m_busy.load(); }
    void CloseAndJoin();

private:
    std::atomic<bool> m_busy{false};
    std::mutex m_mutex;
    bool m_closed = false;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_ended;
    std::vector<std::thread> m_retired;  // started before and not yet returned
};

}  // namespace morvik
