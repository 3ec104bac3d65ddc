/*
 * Runs timers on top of storage that a subclass supplies. The driving thread asks wait_time how
 * long to sleep, then calls expire_due, which pops due nodes one by one, runs their tasks and
 * either relinks or releases each node.
 */
#include "timer/TimerQueue.h"

#include "comlib/ScopedLock.h"
#include "timer/VYNTimerTask.h"

namespace VYNFramework {

TimerQueue::TimerQueue(VYN_Free_List* free_list, TimeSource now)
    : m_free_list(free_list), m_now(std::move(now)), m_own_list(free_list == nullptr) {
    if (m_own_list)
        m_free_list = new VYN_Locked_Free_List(VYN_Locked_Free_List::POOLED, 0, 0, 25000, 100);
}

TimerQueue::~TimerQueue() {
    delete m_free_list;
}

int32_t TimerQueue::schedule_timer(VYNTimerTask* task, void* arg, const TimeValue& delay,
                                   const TimeValue& interval) {
    comLib::ScopedLock guard(m_lock);
    return insert_timer(task, arg, delay, interval);
}

VYN_Timer_Node_T* TimerQueue::take_node() {
    return m_free_list->get_node();
}

int TimerQueue::pending() const {
    comLib::ScopedLock guard(m_lock);
    return count();
}

TimeValue TimerQueue::wait_time(const TimeValue& max_wait) {
    comLib::ScopedLock guard(m_lock);
    if (is_empty()) return max_wait;
    const TimeValue first = earliest();
    const TimeValue current = m_now();
    if (first <= current) return TimeValue();
    const TimeValue wait = first - current;
    return wait < max_wait ? wait : max_wait;
}

int TimerQueue::expire_due() {
    comLib::ScopedLock guard(m_lock);
    if (is_empty()) return 0;
    // One reading serves the whole pass, and repeating timers are relinked beyond it, so each of
    // them runs at most once per pass.
    const TimeValue current = m_now();
    int expired = 0;
    while (expire_one(current) != 0) ++expired;
    return expired;
}

int TimerQueue::expire_one(const TimeValue& now) {
    if (is_empty() || earliest() > now) return 0;
    VYN_Timer_Node_T* node = pop_first();
    if (node == nullptr) return 0;
    const bool repeating = node->interval > TimeValue();
    // The node is in no ring while its task runs; m_running keeps its id visible to the wheel's
    // search for unused counters.
    if (repeating) m_running = node;
    node->task->on_timeout(m_now(), node->arg);
    m_running = nullptr;
    if (!repeating) {
        release_node(node);
        return 1;
    }
    // Next period after `now`, keeping the phase.
    const int64_t period = node->interval.total_usec();
    const int64_t behind = (now - node->time).total_usec();
    // A timer due at 1000 ms with a period of 100 ms, expired at 1250, is 250 behind: 250 / 100 +
    // 1 = 3 periods, so it is next due at 1300. The period is above zero here, since one-shot
    // timers have returned.
    const int64_t periods = behind < 0 ? 1 : behind / period + 1;
    node->time = TimeValue(node->time.sec(), node->time.usec() + periods * period);
    reinsert(node);
    return 1;
}

}  // namespace VYNFramework
