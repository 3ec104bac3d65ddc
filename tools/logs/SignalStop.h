// SIGINT and SIGTERM end Ulmar's upload loop at once: while an object of this class lives, the
// signals set its stop flag (which also abandons a running transfer) and wake a pause. One
// object at a time, on the program's one thread; the destructor restores the signals.
#pragma once

#include <signal.h>

#include <atomic>

#include "tools/logs/UploadPause.h"

namespace lumavo::ulmar {

class SignalStop : public IUploadPause {
public:
    SignalStop();
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    bool Pause(std::chrono::milliseconds duration) override;
    const std::atomic<bool>& Flag() const;

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

}  // namespace lumavo::ulmar
