/*
 * Ends a port by clearing its alive flag and taking its sink in one step under the queue's mutex,
 * then hands the messages withdrawn from the queue to that sink.
 */
#include "platform/winmsg/WindowPort.h"

#include "platform/winmsg/MessageQueue.h"

namespace lumavo::winmsg {

std::shared_ptr<WindowPort> WindowPort::Open(MessageQueue& queue, IMessageSink& sink) {
    return std::shared_ptr<WindowPort>(new WindowPort(queue, sink));
}

bool WindowPort::Post(UINT message, WPARAM wParam, LPARAM lParam, DiscardFn discard) {
    return m_queue.Push({shared_from_this(), {message, wParam, lParam, discard}});
}

void WindowPort::Close() {
    IMessageSink* sink = nullptr;
    {
        std::lock_guard lock(m_queue.m_mutex);
        // A repeated Close returns here, so `sink` is non-null below.
        if (!m_alive.load(std::memory_order_relaxed)) return;
        m_alive.store(false, std::memory_order_release);
        sink = m_sink;
        m_sink = nullptr;
    }
    for (const Message& message : m_queue.Withdraw(this)) sink->OnDiscarded(message);
}

}  // namespace lumavo::winmsg
