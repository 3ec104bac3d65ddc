// TimerManager: the process-wide timer facade that carries every transaction timer.
#pragma once

#include "log/Logger.h"
#include "timer/VYNTimer.h"

namespace VYNFramework {

// Built with the facade name "TimerManager" (its thread logs as "TimerManager_Timer"). The
// framework starts it with (0, 10000) before the workers and stops it with 5000 after them.
class TimerManager : public VYNTimer {
public:
    // The instance, created on first use under the timer manager's creation mutex.
    static TimerManager* instance();
    // Deletes the instance under the same mutex and forgets it (its thread stopped first).
    static void release();

    ~TimerManager() override = default;

private:
    TimerManager();

    Logger m_log{"Timer"};
};

}  // namespace VYNFramework
