/*
 * Asks the bridge for the relay key at a regular interval and sleeps in short steps between
 * requests. Counting steps instead of sleeping the whole interval lets a new interval or a stop
 * take effect soon.
 */
#include "services/GetRelayServerThread.h"

#include "services/RelayManager.h"
#include "services/RelayTiming.h"

namespace VYNFramework {
namespace {

constexpr int kPollStepSeconds = 5;

}  // namespace

GetRelayServerThread::GetRelayServerThread(RelayBridge* bridge)
    : m_bridge(bridge != nullptr ? bridge : RelayBridge::module()) {}

// A process ending with the thread still running (no StopRelayManager) must not wait out its
// sleep: stop and wake it, then join.
GetRelayServerThread::~GetRelayServerThread() {
    request_stop();
    Wake();
    join();
}

GetRelayServerThread* GetRelayServerThread::instance() {
    static GetRelayServerThread thread;
    return &thread;
}

bool GetRelayServerThread::WaitForStop(int ms) {
    int signal = 0;
    const bool ended = m_stopped.pop(signal, ms);
    m_log.debug("GetRelayServerThread pop v=%d,bRet=%d", signal, ended ? 1 : 0);
    if (ended) join();
    return ended;
}

void GetRelayServerThread::run(void* arg) {
    (void)arg;
    // Starting at the full interval makes the first pass fetch.
    int elapsed = m_nGetRelayInterval.load();
    while (is_running()) {
        const int interval = m_nGetRelayInterval.load();
        if (elapsed >= interval) {
            m_log.debug("GetRelayServerThread for strKry=%s", RelayManager::kRelayKey);
            m_bridge->GetValue(RelayManager::kRelayKey);
            elapsed = 0;
        } else {
            m_log.debug("GetRelayServerThread running nCurrentInterval=%d,m_nGetRelayInterval=%d",
                        elapsed, interval);
            // With an interval of 60, twelve passes raise this from 0 to 60 and the next one
            // fetches. An early wake-up counts as a full step.
            elapsed += kPollStepSeconds;
        }
        m_wake.wait(relay_ms(kPollStepSeconds * 1000));
    }
    m_log.debug("GetRelayServerThread::run exit");
}

}  // namespace VYNFramework
