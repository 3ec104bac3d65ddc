// VYNTimerTask: what a timer calls when it falls due.
#pragma once

#include "timer/TimeValue.h"

namespace VYNFramework {

// Implemented by the owners of timers. on_timeout runs on the timer thread (or the thread that
// drives expiry) while the queue lock is held; it may schedule and cancel timers of the same
// queue, but must not wait for a thread that is itself scheduling or cancelling on it. The engine
// never owns or deletes a task.
class VYNTimerTask {
public:
    virtual ~VYNTimerTask() = default;
    // `now`: the current time of the queue's time source; `arg`: the timer's argument. The result
    // is ignored.
    virtual int on_timeout(const TimeValue& now, void* arg) = 0;
};

}  // namespace VYNFramework
