/*
 * Forwards each call to the timer thread object or the queue it holds. The methods check that
 * these exist before using them, so a facade without a thread answers with a fixed result instead
 * of dereferencing null.
 */
#include "timer/VYNTimer.h"

namespace VYNFramework {

VYNTimer::VYNTimer(const char* name, TimerQueue::TimeSource now) {
    auto* list = new VYN_Locked_Free_List(VYN_Locked_Free_List::POOLED, 0, 0, 25000, 100);
    m_thread = std::make_unique<Timer>(new TimerWheel(1024, 100, 0, list, std::move(now)), name);
}

VYNTimer::~VYNTimer() = default;

bool VYNTimer::start(void* arg, int wait_ms) {
    return m_thread && m_thread->start(arg, wait_ms);
}

bool VYNTimer::stop(int wait_ms) {
    return m_thread ? m_thread->stop(wait_ms) : true;
}

bool VYNTimer::is_finished() const {
    return !m_thread || m_thread->is_finished();
}

int32_t VYNTimer::schedule(VYNTimerTask* task, int32_t delay_ms, void* arg, bool repeat) {
    if (task == nullptr || !m_thread) return -1;
    TimerWheel* queue = m_thread->queue();
    if (queue == nullptr) return -2;
    const TimeValue delay = TimeValue::from_msec(delay_ms);
    // A zero TimeValue as the interval makes the timer one-shot. With delay_ms 500 and repeat set,
    // both the first delay and the interval are 500 ms.
    return queue->schedule_timer(task, arg, delay, repeat ? delay : TimeValue());
}

void VYNTimer::cancel(int32_t id, void** arg_out) {
    // The negative codes that schedule returns on failure may be passed in unchanged; they stop
    // here.
    if (id <= 0 || !m_thread || m_thread->queue() == nullptr) return;
    m_thread->queue()->cancel_timer(id, arg_out, 0);
}

int VYNTimer::expire_due() {
    if (!m_thread || m_thread->queue() == nullptr) return 0;
    return m_thread->queue()->expire_due();
}

}  // namespace VYNFramework
