// VYNWorkerThread: one worker of the pool; runs its queued handlers in order.
#pragma once

#include <cstdint>

#include "comlib/SafeQueue.h"
#include "comlib/Thread.h"
#include "log/Logger.h"
#include "src/worker/VYNMessageHandler.h"

namespace VYNFramework {

// Pops a handler (waiting up to 500 ms, then a rest of 20 ms that a posted handler ends), asks
// it to bind to this worker and runs it; a refused handler is discarded. Any thread may post. A
// full queue drops its oldest handler, which is discarded. The owner stops the thread before
// deleting the worker; the destructor discards what is still queued.
class VYNWorkerThread : public comLib::Thread {
public:
    static constexpr uint32_t kQueueCapacity = 16384;
    static constexpr int kPopWaitMs = 500;
    static constexpr int kIdleRestMs = 20;

    explicit VYNWorkerThread(int index);
    ~VYNWorkerThread() override;

    // Queues `handler` (null is skipped by the worker).
    void post(VYNMessage_Handler* handler);

    // Clears the running flag and wakes the worker's wait with a null handler (in a full queue
    // that drops the oldest handler, which would not have run after the stop anyway).
    bool request_stop() override;
    // request_stop, then waits up to wait_ms for the loop to end and joins the thread when it
    // did. The worker finishes the handler in hand; start and stop come from one thread.
    bool stop(int wait_ms) override;

    int index() const { return m_index; }
    size_t queue_size() const { return m_queue.size(); }

protected:
    void run(void* arg) override;

private:
    const int m_index;
    comLib::SafeQueue<VYNMessage_Handler*> m_queue;
    Logger m_log;
};

}  // namespace VYNFramework
