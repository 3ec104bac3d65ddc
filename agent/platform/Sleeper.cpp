#include "agent/platform/Sleeper.h"

#include <atomic>

namespace morvik {
namespace {

std::atomic<double> g_sleeperTimeScale{1.0};

}  // namespace

bool Sleeper::SleepFor(std::chrono::milliseconds duration) {
    auto scaled = std::chrono::duration_cast<std::chrono::microseconds>(
        duration * g_sleeperTimeScale.load(std::memory_order_relaxed));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, scaled, [this] { return m_stopped; });
    return !m_stopped;
}

void Sleeper::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_cv.notify_all();
}

bool Sleeper::Stopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void Sleeper::SetTimeScale(double scale) {
    g_sleeperTimeScale.store(scale, std::memory_order_relaxed);
}

}  // namespace morvik
