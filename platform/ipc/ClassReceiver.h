// The receiving end of a window class: listens on the class socket, accepts one message per
// connection from processes of the same user (peer uid checked with SO_PEERCRED), queues it and
// answers that it was queued. Messages from another uid and malformed packets are dropped.
//
// One thread serves the socket; the owner takes messages with WaitForMessage from any thread.
// A class has one receiver: a second one for a live class fails to listen, a socket left behind
// by an ended receiver is replaced. The destructor stops the thread and removes the socket.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc/WindowMessage.h"

namespace lumavo::ipc {

class ClassReceiver {
public:
    explicit ClassReceiver(const std::string& className);
    ~ClassReceiver();
    ClassReceiver(const ClassReceiver&) = delete;
    ClassReceiver& operator=(const ClassReceiver&) = delete;

    bool Listening() const { return m_listener >= 0; }

    // The oldest queued message, waiting up to `timeout` for one; nothing on time-out.
    std::optional<WindowMessage> WaitForMessage(std::chrono::milliseconds timeout);
    // Messages queued and not yet taken.
    size_t Pending() const;

private:
    void Run();
    void Serve(int client);

    std::string m_path;
    int m_listener = -1;
    int m_wakeFd = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<WindowMessage> m_queue;
};

}  // namespace lumavo::ipc
