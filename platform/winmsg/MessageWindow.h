// MessageWindow: the window kit's window as far as its message queue goes: a locked FIFO that any
// thread posts to and one thread takes from with Get.
//
// Create returns the window with one reference (the creator's); from then until its last Release
// the window is one of the process's live handles (LiveWindows). Destroy marks it dead, wakes a
// waiting Get and hands every queued message to its discard callback (outside the lock); the
// memory goes with the last Release.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/winmsg/Window.h"

namespace lumavo::winmsg {

struct WindowMessage {
    uint32_t msg = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    DiscardFn discard = nullptr;
};

class MessageWindow final : public IWindow {
public:
    static MessageWindow* Create();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void AddRef() override;
    void Release() override;
    bool IsAlive() const override;
    bool Post(uint32_t msg, uintptr_t wParam, intptr_t lParam, DiscardFn discard) override;

    // Takes the oldest message, waiting up to timeout; false on timeout or once destroyed.
    bool Get(WindowMessage& out, std::chrono::milliseconds timeout);
    size_t Pending() const;
    void Destroy();

private:
    MessageWindow() = default;
    ~MessageWindow() = default;

    std::atomic<int> m_refs{1};
    mutable std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<WindowMessage> m_queue;  // guarded by m_lock
    bool m_alive = true;                // guarded by m_lock
};

}  // namespace lumavo::winmsg
