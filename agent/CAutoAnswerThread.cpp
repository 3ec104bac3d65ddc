/*
 * Answers queued incoming calls in order on one worker thread that is started on demand. AddTask
 * queues a call; svc runs DoTask in passes a second apart, and DoTask waits the answer delay
 * before asking the current manager to answer. Shutdown stops the sleeper, joins the worker and
 * drops what is left.
 */
#include "agent/CAutoAnswerThread.h"

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"

namespace morvik {
namespace {

constexpr std::chrono::milliseconds kAutoAnswerPass{1000};

}  // namespace

CAutoAnswerThread& CAutoAnswerThread::Instance() {
    static CAutoAnswerThread* worker = new CAutoAnswerThread();
    return *worker;
}

void CAutoAnswerThread::AddTask(int hCall, int delay) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tasks.push_back(TaskStruct{hCall, delay});
    // The worker gets a plain pointer to the sleeper and uses it without the lock, which relies on
    // Shutdown freeing the sleeper only after the join.
    if (!m_thread.joinable()) {
        m_sleeper = std::make_unique<Sleeper>();
        Sleeper* sleeper = m_sleeper.get();
        m_thread = std::thread([this, sleeper] { svc(sleeper); });
    }
}

void CAutoAnswerThread::Shutdown() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sleeper) m_sleeper->Stop();
        // Moved out so that the join runs without m_lock: the worker takes that lock itself, and
        // joining while holding it would deadlock.
        worker = std::move(m_thread);
    }
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(m_lock);
    m_tasks.clear();
    m_sleeper.reset();
}

size_t CAutoAnswerThread::PendingTasks() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks.size();
}

void CAutoAnswerThread::SetSleepFunction(SleepFunction sleep) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sleep = std::move(sleep);
}

bool CAutoAnswerThread::Sleep(Sleeper* sleeper, std::chrono::milliseconds duration) {
    SleepFunction sleep;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        sleep = m_sleep;
    }
    if (sleep && !sleep(duration)) return false;
    if (sleep) return !sleeper->Stopped();
    return sleeper->SleepFor(duration);
}

void CAutoAnswerThread::svc(Sleeper* sleeper) {
    while (!sleeper->Stopped()) {
        try {
            if (!DoTask(sleeper)) return;
        } catch (...) {
            CAgentLog::Instance().Fatal("Exception happened in CAutoAnswerThread::svc.");
        }
        // Also slept when the queue was empty, so a new call can wait up to a second before its
        // own delay begins.
        if (!Sleep(sleeper, kAutoAnswerPass)) return;
    }
}

// False when the worker was stopped during the delay.
bool CAutoAnswerThread::DoTask(Sleeper* sleeper) {
    TaskStruct task;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_tasks.empty()) return true;
        // Copied, not removed, so the call still counts in PendingTasks until its answer has been
        // tried.
        task = m_tasks.front();
    }
    CCallManager* manager = CCallManager::Current();
    // The task's own delay applies only without a manager; otherwise the delay configured now, in
    // milliseconds, replaces it.
    int delay = task.nDelay;
    if (manager) manager->AutoAnswer(&delay);
    if (!Sleep(sleeper, std::chrono::milliseconds(delay))) return false;
    // Looked up again rather than kept across the wait. With no manager the answer is skipped and
    // the task is still removed.
    if ((manager = CCallManager::Current())) manager->AutoAnswerCall(task.hCall);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_tasks.empty()) m_tasks.pop_front();
    return true;
}

}  // namespace morvik
