// AsyncTaskExecutorImpl: the library's one executor: two worker threads over one FIFO of tasks.
//
// Start launches the workers; Stop makes them end after the task each is running, joins them and
// releases (without running) every task still queued. A task pushed while stopped is released at
// once; one pushed before the first Start waits in the queue. Run is never called under the
// queue lock; an exception leaving Run is caught and the task is released all the same.
//
// Threads: Push from any thread; Start and Stop from one thread at a time (the service manager).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "biz/include/ITaskService.h"

class AsyncTaskExecutor {
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // False when the task was released instead of queued (executor stopped or null task).
    virtual bool Push(ITask* task) = 0;
    virtual bool IsRunning() const = 0;
    // Releases every queued task without running it.
    virtual void Clear() = 0;

protected:
    ~AsyncTaskExecutor() = default;
};

class AsyncTaskExecutorImpl final : public AsyncTaskExecutor {
public:
    static constexpr int kThreadCount = 2;

    // The process-wide executor.
    static AsyncTaskExecutorImpl& Instance();

    AsyncTaskExecutorImpl() = default;
    ~AsyncTaskExecutorImpl();
    AsyncTaskExecutorImpl(const AsyncTaskExecutorImpl&) = delete;
    AsyncTaskExecutorImpl& operator=(const AsyncTaskExecutorImpl&) = delete;

    void Start() override;
    void Stop() override;
    bool Push(ITask* task) override;
    bool IsRunning() const override { return m_stopMark.load() == 0; }
    void Clear() override;
    // True between Stop and the next Start: running transfers abort.
    bool IsStopped() const { return m_stopMark.load() == 1; }

private:
    void WorkerLoop();
    ITask* Take();

    std::atomic<int> m_stopMark{-1};  // -1 constructed, 0 running, 1 stopped
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<ITask*> m_queue;  // guarded by m_lock; owned
};
