#include "timer/Timer.h"

namespace VYNFramework {
namespace {

// Whole milliseconds, rounded up so that a wait never ends before the timer is due.
int wait_ms_of(const TimeValue& wait) {
    const int64_t us = wait.total_usec();
    return us <= 0 ? 0 : static_cast<int>((us + 999) / 1000);
}

}  // namespace

Timer::Timer(TimerWheel* queue, const char* name) : m_queue(queue), m_attached(queue != nullptr) {
    if (name == nullptr || name[0] == '\0')
        m_log.set_name("Timer");
    else
        m_log.set_name("%s_Timer", name);
}

Timer::~Timer() {
    m_wake.set();
    join();
    delete m_queue;
}

bool Timer::request_stop() {
    Thread::request_stop();
    m_wake.set();
    return true;
}

bool Timer::start(void* arg, int wait_ms) {
    m_stopping.store(false);
    return Thread::start(arg, wait_ms);
}

bool Timer::stop(int wait_ms) {
    // The base clears the running flag only after it discarded stale end signals, so the loop
    // must not end before that: it polls the flag every millisecond until then.
    m_stopping.store(true);
    m_wake.set();
    return Thread::stop(wait_ms);
}

int Timer::attach_queue(int /*ignored*/, int value, TimerWheel* queue) {
    if (m_attached) return -1;
    m_queue = queue;
    m_attached = 1;
    m_attach_value = value;
    return 0;
}

void Timer::run(void* /*arg*/) {
    if (m_queue == nullptr) return;
    m_log.debug("Timer running");
    const TimeValue max_wait = TimeValue::from_msec(kMaxWaitMs);
    while (is_running()) {
        const int wait = m_stopping.load() ? 1 : wait_ms_of(m_queue->wait_time(max_wait));
        m_wake.wait(wait);
        m_queue->expire_due();
    }
    m_log.debug("Timer stopped");
}

}  // namespace VYNFramework
