// comLib::Thread: base class of every long-lived thread of the library.
#pragma once

#include <atomic>
#include <thread>

#include "comlib/Mutex.h"
#include "comlib/SafeQueue.h"

namespace comLib {

// Owns one std::thread that runs the subclass's run(arg). start and stop hand the thread's start
// and end back to the caller through the started and stopped signal queues, each with a wait limit.
//
// Contract:
// - run must poll is_running() and return soon after it turns false (request_stop or stop).
// - The running flag is set by start before the thread exists, so a stop or request_stop that
//   arrives before the thread's first instruction is not lost: run then sees it cleared.
// - stop always returns true; when the thread has ended it is joined, otherwise (wait elapsed) it
//   keeps running and is_finished() stays false. start and stop exclude each other.
// - start while the previous thread still runs returns false and leaves it alone; a thread that
//   has ended is joined and a new one created (restart). The finished flag is never cleared.
// - The object is never destroyed under its running thread: the destructor clears the running flag
//   and joins without limit. A subclass whose run touches its own members calls join() in its own
//   destructor, before those members go. Never destroy the object from its own run.
// - stop called from inside run waits its full wait and does not join.
class Thread {
public:
    static constexpr std::uint32_t kSignalCapacity = 16384;

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Clears the running flag and returns true at once, without waiting.
    virtual bool request_stop();
    // Creates the thread with arg and waits up to wait_ms for it to begin; true when it began in
    // time. A late start is not undone. False at once when the previous thread still runs or the
    // thread cannot be created.
    virtual bool start(void* arg, int wait_ms);
    // Clears the running flag and waits up to wait_ms for run to return (a stale end signal is
    // discarded first, so a thread that already ended costs the full wait). Always true.
    virtual bool stop(int wait_ms);

    // True once run has returned; stays true, also after a restart.
    bool is_finished() const { return m_finished.load(std::memory_order_acquire); }
    // The flag that run polls.
    bool is_running() const { return m_running.load(std::memory_order_acquire); }

protected:
    // The thread's body.
    virtual void run(void* arg) = 0;
    // Clears the running flag and waits without limit for the thread to end (no-op from the thread
    // itself or when no thread was created). For destructors: must not race with start or stop.
    void join();

    // Handshake signals: the thread pushes 1 on m_started as it begins and on m_stopped after run
    // returned. Subclasses may pop m_stopped as a timed sleep while run is active.
    SafeQueue<int> m_started{kSignalCapacity};
    SafeQueue<int> m_stopped{kSignalCapacity};

private:
    void entry(void* arg);
    void reap_if_ended();

    std::atomic<bool> m_running{false};   // polled by run
    std::atomic<bool> m_finished{false};  // set once run has returned
    std::atomic<bool> m_alive{false};     // a created thread has not yet passed its end signal
    std::thread m_thread;                 // guarded by m_mutex (and the destructor)
    Mutex m_mutex;                        // makes start and stop exclusive
};

}  // namespace comLib
