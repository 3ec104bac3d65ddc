/*
 * Supplies time and sleeps through one replaceable Clock pointer, which starts at a steady-clock
 * object and returns to it on null.
 */
#include "nat/p2p/stun/pellam_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pellam {

namespace {

class SteadyClock final : public Clock {
public:
    long long now_ms() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleep_ms(unsigned msec) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(msec));
    }
    // This clock runs at real speed, so the wait passes through unchanged.
    int wait_ms(unsigned msec) override { return static_cast<int>(msec); }
};

SteadyClock g_steady;
std::atomic<Clock*> g_clock{&g_steady};

}  // namespace

Clock& clock() {
    // Acquire pairs with the release in set_clock, so the installed clock's construction is
    // visible here.
    return *g_clock.load(std::memory_order_acquire);
}

void set_clock(Clock* c) {
    g_clock.store(c ? c : &g_steady, std::memory_order_release);
}

long long clock_now_for_heap(void*) {
    return clock().now_ms();
}

}  // namespace pellam
