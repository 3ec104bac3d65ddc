// The frame every export shares: the export lock, the exception guard and the bad-argument line.
#pragma once

#include <mutex>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"

namespace morvik {

// Holds the export lock while an export runs, except on a thread inside one of the caller's
// callbacks: that thread is the stack's event thread or an agent thread, which SIP_Destruct joins
// before the manager goes, so the manager stays; and a callback never waits for an export that
// waits for the callback's thread.
class ExportLockGuard {
public:
    ExportLockGuard() : m_lock(CCallManager::ExportLock(), std::defer_lock) {
        if (!CCallManager::InCallback()) m_lock.lock();
    }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// Runs an export's body; an exception logs "Exception happened in <name><ending>" at fatal level
// and gives `onException`.
template <typename Body>
int GuardedExport(const char* name, const char* ending, int onException, Body body) {
    try {
        return body();
    } catch (...) {
        CAgentLog::Instance().Fatal("Exception happened in %s%s", name, ending);
        return onException;
    }
}

inline int BadArgument(const char* name) {
    CAgentLog::Instance().Error("Bad argument in %s.", name);
    return -3;
}

}  // namespace morvik
