// The GUI thread's message queue: one FIFO shared by every window of that thread. Any thread posts;
// only the GUI thread takes. Messages of one posting thread keep their order.
//
// The queue calls its wake-up function (outside its lock) when a post finds it empty, so that the
// GUI thread's event loop comes back to `DispatchPending`; tests give a plain function.
// WM_QUIT is a thread message without a window: `PostQuit` queues it and `Dispatch` reports it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/winmsg/Messages.h"

namespace lumavo::winmsg {

class WindowPort;

class MessageQueue {
public:
    explicit MessageQueue(std::function<void()> wake);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Any thread: queues WM_QUIT with the exit code in wParam.
    void PostQuit(int exitCode);

    // GUI thread: hands every message queued before the call to its window, in order, and wakes
    // the loop again when more arrived meanwhile. Stops at WM_QUIT and returns true with its code
    // in `exitCode` (messages behind it stay queued).
    bool DispatchPending(int* exitCode = nullptr);

    size_t Size() const;

private:
    friend class WindowPort;
    struct Entry {
        std::shared_ptr<WindowPort> target;  // null for WM_QUIT
        Message message;
    };

    bool Push(Entry entry);
    std::vector<Message> Withdraw(const WindowPort* target);

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

}  // namespace lumavo::winmsg
