/*
 * Supplies the time for long waits, either from the steady clock or from a manual counter of
 * nanoseconds. Waiters register in a global list; Advance moves the counter and then wakes each of
 * them, so that their wait loop compares its deadline with the new time.
 */
#include "biz/Tools/BizClock.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> g_clockManual{false};
std::atomic<int64_t> g_clockManualNanos{0};
std::mutex g_clockWaitersLock;
std::vector<BizClock::Waiter*> g_clockWaiters;  // guarded by g_clockWaitersLock

}  // namespace

BizClock::Time BizClock::Now() {
    if (g_clockManual.load(std::memory_order_acquire)) {
        return Time(std::chrono::nanoseconds(g_clockManualNanos.load(std::memory_order_acquire)));
    }
    return std::chrono::steady_clock::now();
}

bool BizClock::Manual() {
    return g_clockManual.load(std::memory_order_acquire);
}

void BizClock::SetManual(bool manual) {
    // The start time is stored before the flag is released, so a Now that sees the manual mode
    // also sees a usable time.
    g_clockManualNanos.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    g_clockManual.store(manual, std::memory_order_release);
}

void BizClock::Advance(std::chrono::milliseconds step) {
    g_clockManualNanos.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(step).count(),
                                 std::memory_order_acq_rel);
    // Held for the whole loop, so no waiter can go away while it is being woken. The order is this
    // lock, then a waiter's mutex: destroying a Waiter with its mutex held can deadlock against
    // this.
    std::lock_guard<std::mutex> guard(g_clockWaitersLock);
    for (Waiter* waiter : g_clockWaiters) {
        // Taking the waiter's lock orders the wake-up after its check of the time.
        { std::lock_guard<std::mutex> waiterGuard(waiter->m_lock); }
        waiter->m_changed.notify_all();
    }
}

BizClock::Waiter::Waiter(std::mutex& lock, std::condition_variable& changed)
    : m_lock(lock), m_changed(changed) {
    std::lock_guard<std::mutex> guard(g_clockWaitersLock);
    g_clockWaiters.push_back(this);
}

BizClock::Waiter::~Waiter() {
    std::lock_guard<std::mutex> guard(g_clockWaitersLock);
    g_clockWaiters.erase(std::remove(g_clockWaiters.begin(), g_clockWaiters.end(), this),
                         g_clockWaiters.end());
}
