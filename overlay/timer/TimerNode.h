// VYN_Timer_Node_T: one scheduled timer, linked in a spoke's ring or parked in the free list.
#pragma once

#include <cstdint>

#include "timer/TimeValue.h"

namespace VYNFramework {

class VYNTimerTask;

struct VYN_Timer_Node_T {
    VYNTimerTask* task = nullptr;  // not owned
    void* arg = nullptr;           // handed back to the task and to cancel
    TimeValue time;                // absolute expiry
    TimeValue interval;            // zero for a one-shot timer, else the period
    VYN_Timer_Node_T* prev = nullptr;
    VYN_Timer_Node_T* next = nullptr;  // also links the free list
    int32_t timer_id = 0;
};

}  // namespace VYNFramework
