// The window-queue end of one window: what a window handle offers to other threads. `Post` puts a
// message at the end of the GUI thread's queue (from any thread); `IsAlive` is false from the
// moment the window began WM_DESTROY. Posting to a dead window returns false and queues nothing.
//
// A port is shared (shared_ptr) by its window and every queued message for it, so a message never
// outlives its target's port. The window ends the port with `Close` on the GUI thread: messages
// still queued for it go to the sink's `OnDiscarded` once each (so that a message carrying an owned
// pointer can release it), and nothing reaches `OnPosted` afterwards.
#pragma once

#include <atomic>
#include <memory>

#include "platform/winmsg/Messages.h"

namespace lumavo::winmsg {

class MessageQueue;

// The window behind a port; both calls come on the GUI thread.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void OnPosted(const Message& message) = 0;
    virtual void OnDiscarded(const Message& message) = 0;
};

class WindowPort : public std::enable_shared_from_this<WindowPort> {
public:
    // `queue` and `sink` must outlive the port's open life (until Close returns).
    static std::shared_ptr<WindowPort> Open(MessageQueue& queue, IMessageSink& sink);

    WindowPort(const WindowPort&) = delete;
    WindowPort& operator=(const WindowPort&) = delete;

    // Any thread.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam, DiscardFn discard = nullptr);
    bool IsAlive() const { return m_alive.load(std::memory_order_acquire); }

    // GUI thread: ends the port and discards what is still queued for it.
    void Close();

private:
    friend class MessageQueue;
    WindowPort(MessageQueue& queue, IMessageSink& sink) : m_queue(queue), m_sink(&sink) {}

    MessageQueue& m_queue;
    IMessageSink* m_sink;            // cleared by Close (under the queue's lock)
    std::atomic<bool> m_alive{true};  // written under the queue's lock
};

}  // namespace lumavo::winmsg
