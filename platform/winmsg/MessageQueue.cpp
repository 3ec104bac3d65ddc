#include "platform/winmsg/MessageQueue.h"

#include <utility>

#include "platform/winmsg/WindowPort.h"

namespace lumavo::winmsg {

MessageQueue::MessageQueue(std::function<void()> wake) : m_wake(std::move(wake)) {}

MessageQueue::~MessageQueue() = default;

bool MessageQueue::Push(Entry entry) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        if (entry.target && !entry.target->IsAlive()) return false;
        wasEmpty = m_entries.empty();
        m_entries.push_back(std::move(entry));
    }
    if (wasEmpty && m_wake) m_wake();
    return true;
}

void MessageQueue::PostQuit(int exitCode) {
    Push({nullptr, {WM_QUIT, static_cast<WPARAM>(exitCode), 0, nullptr}});
}

bool MessageQueue::DispatchPending(int* exitCode) {
    size_t budget = Size();
    while (budget-- > 0) {
        Entry entry;
        IMessageSink* sink = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty()) return false;
            entry = std::move(m_entries.front());
            m_entries.pop_front();
            if (!entry.target) {
                if (exitCode) *exitCode = static_cast<int>(entry.message.wParam);
                return true;
            }
            sink = entry.target->m_sink;
        }
        // A port closed after the message was taken cannot be reached: Close withdraws under the
        // lock, and the sink is read under the same lock; the GUI thread alone closes ports.
        if (sink) sink->OnPosted(entry.message);
    }
    // Posts that arrived during the pass found the queue non-empty and did not wake the loop.
    if (Size() > 0 && m_wake) m_wake();
    return false;
}

size_t MessageQueue::Size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<Message> MessageQueue::Withdraw(const WindowPort* target) {
    std::vector<Message> withdrawn;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->target.get() == target) {
            withdrawn.push_back(it->message);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return withdrawn;
}

}  // namespace lumavo::winmsg
