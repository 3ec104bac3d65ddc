// VYNDispatcher: the worker pool; posts each handler to the worker of its channel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "log/Logger.h"
#include "src/worker/VYNMessageHandler.h"
#include "src/worker/VYNWorkerThread.h"

namespace VYNFramework {

// One per process. The framework start sizes the pool and starts it; the stop stops the workers
// after the transport, deletes them and releases the dispatcher. The worker vector is written
// only then, while no producer runs, so dispatch reads it without a lock.
class VYNDispatcher {
public:
    static constexpr int kMaxWorkers = 128;
    static constexpr int kStartWaitMs = 10000;
    static constexpr int kStopWaitMs = 5000;

    // The dispatcher (no workers yet), created on first use under its creation mutex.
    static VYNDispatcher* instance();
    // Deletes the dispatcher (not running workers: they are joined) and forgets it.
    static void release();

    // The largest power of two not above `requested`, within 1 and 128.
    static int trim_worker_count(int requested);

    ~VYNDispatcher();
    VYNDispatcher(const VYNDispatcher&) = delete;
    VYNDispatcher& operator=(const VYNDispatcher&) = delete;

    // Sets the count to trim_worker_count(requested) and creates that many workers (threads not
    // started), replacing any earlier ones.
    void set_worker_count(int requested);
    int get_worker_count() const { return m_worker_count; }

    // Starts every worker in order (10000 ms wait each).
    void start_workers();
    // Stops every worker in order (5000 ms each; a waiting worker is woken at once).
    void stop_workers();
    // Deletes every worker (each joined first; queued handlers are discarded).
    void delete_workers();

    // Posts `handler` to its channel's worker; with no worker it is discarded.
    void dispatch(VYNMessage_Handler* handler);
    // The worker of `channel`: the sum of its bytes (taken unsigned) modulo the count; the empty
    // name gives worker 0. Null when there is no worker.
    VYNWorkerThread* get_channel_worker(const std::string& channel) const;

private:
    VYNDispatcher() = default;

    int m_worker_count = 0;
    std::vector<std::unique_ptr<VYNWorkerThread>> m_workers;  // index = worker number
    Logger m_log{"VYNDispatcher"};
};

}  // namespace VYNFramework
