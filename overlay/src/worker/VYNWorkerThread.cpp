#include "src/worker/VYNWorkerThread.h"

namespace VYNFramework {
namespace {

void discard(VYNMessage_Handler*&& handler) {
    if (handler != nullptr) handler->discard();
}

}  // namespace

VYNWorkerThread::VYNWorkerThread(int index) : m_index(index), m_queue(kQueueCapacity, discard) {
    m_log.set_name("WokerThread%d", index);
}

VYNWorkerThread::~VYNWorkerThread() {
    join();
    VYNMessage_Handler* handler = nullptr;
    while (m_queue.pop(handler, 0)) discard(std::move(handler));
}

void VYNWorkerThread::post(VYNMessage_Handler* handler) {
    m_queue.push(handler);
}

bool VYNWorkerThread::request_stop() {
    comLib::Thread::request_stop();
    m_queue.push(nullptr);
    return true;
}

bool VYNWorkerThread::stop(int wait_ms) {
    // The end signal is cleared before the flag, so the one that arrives is this stop's; the
    // base stop cannot wake the queue wait after clearing the flag.
    m_stopped.clear();
    request_stop();
    int signal = 0;
    if (m_stopped.pop(signal, wait_ms)) join();
    return true;
}

void VYNWorkerThread::run(void*) {
    m_log.debug("WorkerThread started");
    while (is_running()) {
        VYNMessage_Handler* handler = nullptr;
        // The rest after an idle wait watches the queue too: a handler posted then runs at once.
        if (!m_queue.pop(handler, kPopWaitMs) && !m_queue.pop(handler, kIdleRestMs)) continue;
        m_log.debug("Current queue size %d", static_cast<int>(m_queue.size()));
        if (handler == nullptr) continue;
        if (!handler->bind_to_worker(this)) {
            handler->discard();
            continue;
        }
        handler->run();
    }
}

}  // namespace VYNFramework
