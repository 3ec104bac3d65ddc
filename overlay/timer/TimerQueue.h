// TimerQueue: the abstract timer queue; TimerWheel implements its storage.
#pragma once

#include <cstdint>
#include <functional>

#include "comlib/Mutex.h"
#include "timer/FreeList.h"
#include "timer/TimeValue.h"

namespace VYNFramework {

class VYNTimerTask;

// Owns its free list and a recursive queue lock that guards the storage, its nodes and the list.
// Schedule and cancel run on callers' threads; wait_time and expire_due on the thread that drives
// the queue (the timer thread, or a test calling expire_due with its own time source). Tasks run
// under the lock, so they may schedule and cancel on the same queue.
class TimerQueue {
public:
    // Returns the current time. The default is the monotonic clock; tests give their own.
    using TimeSource = std::function<TimeValue()>;

    // Takes ownership of `free_list`; without one the queue makes its own pool (pooled, no
    // preallocation, low-water 0, high-water 25000, increment 100).
    explicit TimerQueue(VYN_Free_List* free_list = nullptr, TimeSource now = TimeValue::now);
    virtual ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // Under the queue lock: a timer that falls due `delay` from now and then every `interval`
    // (zero: once). Returns its id (above 0), or -1 when no node or no id is free.
    virtual int32_t schedule_timer(VYNTimerTask* task, void* arg, const TimeValue& delay,
                                   const TimeValue& interval);
    // The same without taking the lock.
    virtual int32_t insert_timer(VYNTimerTask* task, void* arg, const TimeValue& delay,
                                 const TimeValue& interval) = 0;
    // Under the queue lock: removes a pending timer and hands its argument to `arg_out` (when
    // given). 1 when it was pending, else 0 with `arg_out` untouched. `flag` has no effect.
    virtual int cancel_timer(int32_t id, void** arg_out, int flag) = 0;

    // Under the queue lock: time until the earliest timer falls due (zero when one is due),
    // at most `max_wait`; `max_wait` when no timer is pending.
    virtual TimeValue wait_time(const TimeValue& max_wait);

    // Under the queue lock for the whole pass: expires every timer due at the current time,
    // earliest first, equal times in scheduling order. Returns how many expired.
    int expire_due();
    // Expires the earliest timer when it is due at `now`: calls its task with the time read
    // again, then links a repeating timer at its next period after `now` (missed periods are
    // skipped) or frees the node. 1 when a timer expired, else 0. Caller holds the lock.
    virtual int expire_one(const TimeValue& now);

    // These two take no lock: for the thread that holds it or drives the queue alone.
    virtual bool is_empty() const = 0;
    // Earliest time pending; zero when none.
    virtual TimeValue earliest() const = 0;
    // Under the queue lock: the number of timers pending.
    int pending() const;

protected:
    // A node from the free list, or null.
    virtual VYN_Timer_Node_T* take_node();
    // Unlinks and returns the earliest node, or null.
    virtual VYN_Timer_Node_T* pop_first() = 0;
    // Links a node again after its time moved on; its id stays.
    virtual void reinsert(VYN_Timer_Node_T* node) = 0;
    // Returns a node to the free list.
    virtual void release_node(VYN_Timer_Node_T* node) = 0;
    virtual int count() const = 0;

    VYN_Free_List* m_free_list;  // owned
    TimeSource m_now;
    bool m_own_list;                        // the queue made its list itself
    mutable comLib::Mutex m_lock;           // the queue lock
    VYN_Timer_Node_T* m_running = nullptr;  // repeating node whose task runs now (out of storage)
};

}  // namespace VYNFramework
