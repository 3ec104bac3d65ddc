// The auto-answer worker: incoming calls queued while auto answer is on are answered, one per
// pass, after the agent's delay. The task list is a locked FIFO, never held during the sleep or
// the answer. The thread starts with the first task and ends at Shutdown (SIP_Destruct); the
// next task starts a new one.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "agent/platform/Sleeper.h"

namespace morvik {

struct TaskStruct {
    int hCall = 0;
    int nDelay = 0;
};

class CAutoAnswerThread {
public:
    // Sleeps the given time; false when the worker should end.
    using SleepFunction = std::function<bool(std::chrono::milliseconds)>;

    static CAutoAnswerThread& Instance();

    void AddTask(int hCall, int delay);
    // Ends and joins the worker and drops the tasks left.
    void Shutdown();
    size_t PendingTasks() const;
    // Tests replace the sleeps (nullptr restores the worker's sleeper).
    void SetSleepFunction(SleepFunction sleep);

private:
    CAutoAnswerThread() = default;
    void svc(Sleeper* sleeper);
    bool DoTask(Sleeper* sleeper);
    bool Sleep(Sleeper* sleeper, std::chrono::milliseconds duration);

    mutable std::mutex m_lock;  // the tasks, the thread and its sleeper
    std::deque<TaskStruct> m_tasks;
    std::thread m_thread;
    std::unique_ptr<Sleeper> m_sleeper;
    SleepFunction m_sleep;
};

}  // namespace morvik
