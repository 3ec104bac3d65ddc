// Streams queued lines to the log server on one sender thread.
//
// Writers push lines from any thread; the sender thread takes them oldest first and sends each
// followed by "\n". A line that could not be sent is kept and sent again after reconnecting:
// the first retry comes at once, further ones after `retryDelay`, while new lines wait in the
// bounded queue. Stop() (also the destructor) wakes the thread from any wait and joins it;
// lines still queued then are dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "dovlog/CSocketClient.h"
#include "dovlog/LineQueue.h"

namespace dovlog {

class LogServerSender {
public:
    LogServerSender(size_t bound, std::chrono::milliseconds retryDelay, FILE* console);
    ~LogServerSender();
    LogServerSender(const LogServerSender&) = delete;
    LogServerSender& operator=(const LogServerSender&) = delete;

    // Starts the sender thread towards the server (once).
    void Start(const std::string& address, int port);
    void Stop();
    void Push(std::string line) { m_queue.Push(std::move(line)); }

private:
    void Run();
    // Waits for the retry delay; false when stopping.
    bool WaitRetry();

    const std::chrono::milliseconds m_retryDelay;
    LineQueue m_queue;
    int m_cancelFd;  // eventfd, readable once stopping
    CSocketClient m_client;
    std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace dovlog
