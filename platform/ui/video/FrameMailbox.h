// FrameMailbox: hands pictures from a media thread to the GUI thread, keeping only the newest.
//
// Put (any thread) copies the picture in and never waits for the GUI thread: a picture not yet
// taken is replaced (and counted as dropped). The wake function runs, on the putting thread, only
// when the box goes from empty to full, so at most one wake-up is pending at a time. Take (GUI
// thread) swaps the newest picture out; Clear drops it. Buffers are reused: a steady stream of one
// size allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/ui/video/I420Picture.h"

namespace lumavo::video {

class FrameMailbox {
public:
    explicit FrameMailbox(std::function<void()> wake) : m_wake(std::move(wake)) {}
    FrameMailbox(const FrameMailbox&) = delete;
    FrameMailbox& operator=(const FrameMailbox&) = delete;

    // Keeps a copy of the picture; false (nothing kept) for odd or non-positive sizes.
    bool Put(const uint8_t* i420, int width, int height);
    // Moves the newest picture into `out` (its old buffer is kept for reuse); false when empty.
    bool Take(I420Picture* out);
    // Drops a picture not yet taken.
    void Clear();
    uint64_t Dropped() const;

private:
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    I420Picture m_pending;  // guarded; holds a picture while m_full
    I420Picture m_spare;    // guarded; the buffer the next Put fills
    bool m_full = false;    // guarded
    uint64_t m_dropped = 0;  // guarded
};

}  // namespace lumavo::video
