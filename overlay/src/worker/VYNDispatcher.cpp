/*
 * Keeps a power-of-two pool of workers and picks one for each handler from the byte sum of its
 * channel name, so a channel stays on one worker as long as the pool size is unchanged.
 * set_worker_count has to come before start_workers and dispatch, since both act on the workers it
 * creates.
 */
#include "src/worker/VYNDispatcher.h"

#include "src/sys/LazyInstance.h"

namespace VYNFramework {
namespace {
LazyInstance<VYNDispatcher> g_dispatcher;
}  // namespace

VYNDispatcher* VYNDispatcher::instance() {
    return g_dispatcher.get([] { return new VYNDispatcher(); });
}

void VYNDispatcher::release() {
    g_dispatcher.release();
}

VYNDispatcher::~VYNDispatcher() = default;

int VYNDispatcher::trim_worker_count(int requested) {
    // A request of 100 doubles up to 64, as 128 would exceed it; zero or a negative request leaves
    // 1.
    int count = 1;
    while (count < kMaxWorkers && count * 2 <= requested) count *= 2;
    return count;
}

void VYNDispatcher::set_worker_count(int requested) {
    m_workers.clear();
    m_worker_count = trim_worker_count(requested);
    for (int i = 0; i < m_worker_count; ++i) {
        m_workers.push_back(std::make_unique<VYNWorkerThread>(i));
    }
}

void VYNDispatcher::start_workers() {
    for (auto& worker : m_workers) worker->start(nullptr, kStartWaitMs);
}

void VYNDispatcher::stop_workers() {
    for (auto& worker : m_workers) worker->stop(kStopWaitMs);
}

void VYNDispatcher::delete_workers() {
    m_workers.clear();
}

void VYNDispatcher::dispatch(VYNMessage_Handler* handler) {
    if (handler == nullptr) return;
    VYNWorkerThread* worker = get_channel_worker(handler->get_channel());
    if (worker == nullptr) {
        m_log.error("Cannot get a channel worker");
        handler->discard();
        return;
    }
    worker->post(handler);
}

VYNWorkerThread* VYNDispatcher::get_channel_worker(const std::string& channel) const {
    if (m_workers.empty()) return nullptr;
    // Channel "ab" sums to 97 + 98 = 195, so among 8 workers it goes to number 3.
    uint32_t sum = 0;
    for (unsigned char c : channel) sum += c;
    return m_workers[sum % m_workers.size()].get();
}

}  // namespace VYNFramework
