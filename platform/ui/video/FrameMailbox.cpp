/*
 * Passes pictures between threads through two buffers that trade places under one mutex: Put fills
 * the spare, publishes it as pending and keeps the replaced buffer as the next spare.
 */
#include "platform/ui/video/FrameMailbox.h"

#include <cstring>
#include <utility>

namespace lumavo::video {

bool FrameMailbox::Put(const uint8_t* i420, int width, int height) {
    if (!i420 || width <= 0 || height <= 0 || width % 2 || height % 2) return false;
    const size_t size = I420Picture::SizeOf(width, height);
    I420Picture fill;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fill = std::move(m_spare);
    }
    // The copy runs outside the lock: the GUI thread's Take never waits for it.
    fill.data.resize(size);
    std::memcpy(fill.data.data(), i420, size);
    fill.width = width;
    fill.height = height;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_full) ++m_dropped;
        // Holds either a picture nobody took or the buffer Take swapped in; both can be refilled.
        m_spare = std::move(m_pending);
        m_pending = std::move(fill);
        wake = !m_full;
        m_full = true;
    }
    // Called after unlocking, so the callback may itself call Take without deadlocking.
    if (wake && m_wake) m_wake();
    return true;
}

bool FrameMailbox::Take(I420Picture* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_full) return false;
    std::swap(*out, m_pending);
    m_full = false;
    return true;
}

void FrameMailbox::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The buffer stays for reuse, the drop is not counted, and the next Put wakes again.
    m_full = false;
}

uint64_t FrameMailbox::Dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

}  // namespace lumavo::video
