// Clocks for pellam's clock seam: a manual one (a sleep moves time at once) for tests that drive
// everything from one thread, and a fast one (time runs `scale` times faster) for tests where
// the double or a library thread answers in real time.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "nat/p2p/stun/pellam_clock.h"

class ManualClock final : public pellam::Clock {
public:
    long long now_ms() override { return now_.load(); }
    void sleep_ms(unsigned msec) override { now_ += msec; }
    int wait_ms(unsigned) override { return 0; }
    void advance(long long msec) { now_ += msec; }

private:
    std::atomic<long long> now_{5000000};
};

class FastClock final : public pellam::Clock {
public:
    explicit FastClock(int scale) : scale_(scale) {}
    long long now_ms() override {
        auto real = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
        return 5000000 + real * scale_ / 1000;
    }
    void sleep_ms(unsigned msec) override {
        std::this_thread::sleep_for(std::chrono::microseconds(msec * 1000LL / scale_));
    }
    int wait_ms(unsigned msec) override { return static_cast<int>(msec / scale_); }

private:
    int scale_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Installs a clock for the scope of a test.
class ClockScope {
public:
    explicit ClockScope(pellam::Clock* clock) { pellam::set_clock(clock); }
    ~ClockScope() { pellam::set_clock(nullptr); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
};
