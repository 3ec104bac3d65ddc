/*
 * Each worker loops on Take, which sleeps until a task or a stop mark appears. The mark and the
 * queue change under one lock, so a Push either lands before Stop's final Clear or sees the mark
 * and releases its task.
 */
#include "biz/Services/AsyncTaskExecutorImpl.h"

AsyncTaskExecutorImpl::~AsyncTaskExecutorImpl() {
    Stop();
    // Stop keeps the queue if Start never ran, so tasks waiting from then are released here.
    Clear();
}

void AsyncTaskExecutorImpl::Start() {
    if (!m_threads.empty()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopMark.store(0);
    }
    for (int i = 0; i < kThreadCount; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

void AsyncTaskExecutorImpl::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock so that a worker between testing the condition and sleeping cannot
        // miss the wake-up.
        if (m_stopMark.load() == 0) m_stopMark.store(1);
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    if (m_stopMark.load() == 1) Clear();
}

bool AsyncTaskExecutorImpl::Push(ITask* task) {
    if (!task) return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopMark.load() != 1) {
            m_queue.push_back(task);
            task = nullptr;
        }
    }
    if (task) {
        task->Release();
        return false;
    }
    m_wake.notify_one();
    return true;
}

void AsyncTaskExecutorImpl::Clear() {
    std::deque<ITask*> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dropped.swap(m_queue);
    }
    for (ITask* task : dropped) task->Release();
}

ITask* AsyncTaskExecutorImpl::Take() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_wake.wait(guard, [this] { return m_stopMark.load() != 0 || !m_queue.empty(); });
    // Stop wins over queued tasks; they stay for Clear.
    if (m_stopMark.load() != 0) return nullptr;
    ITask* task = m_queue.front();
    m_queue.pop_front();
    return task;
}

void AsyncTaskExecutorImpl::WorkerLoop() {
    while (ITask* task = Take()) {
        try {
            task->Run();
        } catch (...) {
        }
        task->Release();
    }
}
