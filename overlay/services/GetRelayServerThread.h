// GetRelayServerThread: the poll thread that fetches "MediaTraverser" at the set interval.
#pragma once

#include <atomic>

#include "comlib/SingleEvent.h"
#include "comlib/Thread.h"
#include "log/Logger.h"
#include "services/RelayBridge.h"

namespace VYNFramework {

// run starts a fetch at once and then every interval (5 s steps on the relay time scale); it
// never waits for a fetch. StopRelayManager stops it (stop request, Wake, WaitForStop).
class GetRelayServerThread : public comLib::Thread {
public:
    explicit GetRelayServerThread(RelayBridge* bridge = nullptr);
    ~GetRelayServerThread() override;

    static GetRelayServerThread* instance();

    // Stores the interval in seconds (the area text is not used further).
    void SetInterval(int seconds) { m_nGetRelayInterval.store(seconds); }
    void Wake() { m_wake.set(); }
    // Waits up to `ms` for the thread's end; true when it ended.
    bool WaitForStop(int ms);

protected:
    void run(void* arg) override;

private:
    Logger m_log{"GetRelayServerThread"};
    RelayBridge* m_bridge;  // not owned
    std::atomic<int> m_nGetRelayInterval{0};
    comLib::SingleEvent m_wake{false, false};
};

}  // namespace VYNFramework
