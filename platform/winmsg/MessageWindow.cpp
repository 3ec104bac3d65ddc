/*
 * Keeps a reference-counted window around one mutex-guarded queue. Posting appends under the lock
 * and signals a waiting Get; ending the window clears the alive flag and empties the queue in one
 * locked step. A post therefore lands before that step and is discarded by it, or comes after and
 * is refused.
 */
#include "platform/winmsg/MessageWindow.h"

#include "platform/winmsg/LiveWindows.h"

namespace lumavo::winmsg {

MessageWindow* MessageWindow::Create() {
    auto* window = new MessageWindow();
    LiveWindows::Add(window);
    return window;
}

void MessageWindow::AddRef() {
    m_refs.fetch_add(1, std::memory_order_relaxed);
}

void MessageWindow::Release() {
    // After a false return the window must not be touched: another thread may already have
    // released it for good.
    if (!LiveWindows::Drop(this, m_refs)) return;
    Destroy();
    delete this;
}

bool MessageWindow::IsAlive() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_alive;
}

bool MessageWindow::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam, DiscardFn discard) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_alive) return false;
        m_queue.push_back(WindowMessage{msg, wParam, lParam, discard});
    }
    m_posted.notify_one();
    return true;
}

bool MessageWindow::Get(WindowMessage& out, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_posted.wait_for(guard, timeout, [this] { return !m_queue.empty() || !m_alive; }))
        return false;
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

size_t MessageWindow::Pending() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

void MessageWindow::Destroy() {
    std::deque<WindowMessage> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_alive = false;
        // Swapped out so that the callbacks run without m_lock; a repeated Destroy finds an empty
        // queue and discards nothing twice.
        dropped.swap(m_queue);
    }
    m_posted.notify_all();
    for (const WindowMessage& m : dropped) {
        if (m.discard) m.discard(m.msg, m.wParam, m.lParam);
    }
}

}  // namespace lumavo::winmsg
