/*
 * Runs a subclass's run on its own thread and reports its beginning and end through two signal
 * queues. start raises the flags, creates the thread and waits for entry's first push; stop clears
 * the running flag and waits for entry's last push before reaping.
 */
#include "comlib/Thread.h"

#include <system_error>

#include "comlib/ScopedLock.h"
#include "platform/crash/AltStack.h"

namespace comLib {

Thread::Thread() = default;

Thread::~Thread() {
    join();
}

bool Thread::request_stop() {
    m_running.store(false, std::memory_order_release);
    return true;
}

bool Thread::start(void* arg, int wait_ms) {
    ScopedLock lock(m_mutex);
    if (m_alive.load(std::memory_order_acquire)) return false;
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (m_thread.joinable()) m_thread.join();  // ended on its own; reap before reuse
    // A previous start that timed out may have left its late signal here, which would satisfy the
    // pop below at once.
    m_started.clear();
    m_running.store(true, std::memory_order_release);
    m_alive.store(true, std::memory_order_release);
    try {
        m_thread = std::thread(&Thread::entry, this, arg);
    } catch (const std::system_error&) {
        m_alive.store(false, std::memory_order_release);
        m_running.store(false, std::memory_order_release);
        return false;
    }
    int signal = 0;
    return m_started.pop(signal, wait_ms);
}

bool Thread::stop(int wait_ms) {
    ScopedLock lock(m_mutex);
    // Cleared before the flag drops, so the end signal this stop causes cannot be thrown away.
    m_stopped.clear();
    m_running.store(false, std::memory_order_release);
    int signal = 0;
    m_stopped.pop(signal, wait_ms);
    reap_if_ended();
    return true;
}

void Thread::join() {
    m_running.store(false, std::memory_order_release);
    // A thread that joined itself would get a deadlock error.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void Thread::reap_if_ended() {
    if (m_alive.load(std::memory_order_acquire)) return;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void Thread::entry(void* arg) {
    // Its own alternate stack, so that a stack overflow here still reaches the crash handler.
    lumavo::crash::ScopedAltStack alt_stack;
    m_started.push(1);
    run(arg);
    m_running.store(false, std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    // Stored before the push: a stop woken by the signal must already see m_alive false, or
    // reap_if_ended would skip the join.
    m_alive.store(false, std::memory_order_release);
    m_stopped.push(1);
}

}  // namespace comLib
