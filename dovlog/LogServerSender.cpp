/*
 * Carries queued lines to the log server on a thread of its own. Start launches Run, which pops a
 * line, adds the newline and holds it as pending until a send succeeds. Stop sets m_stop and then
 * wakes the thread wherever it may wait: in the retry delay, in the queue or in the socket client.
 */
#include "dovlog/LogServerSender.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>

namespace dovlog {

LogServerSender::LogServerSender(size_t bound, std::chrono::milliseconds retryDelay, FILE* console)
    : m_retryDelay(retryDelay),
      m_queue(bound, console),
      m_cancelFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_client(m_cancelFd) {}

LogServerSender::~LogServerSender() {
    Stop();
    // Closed only after Stop has joined the thread, whose client was given this descriptor.
    if (m_cancelFd >= 0) close(m_cancelFd);
}

void LogServerSender::Start(const std::string& address, int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_stop is not reset, so a stopped sender cannot be started again.
    if (m_thread.joinable() || m_stop) return;
    m_client.SetServer(address, port);
    m_thread = std::thread([this] { Run(); });
}

void LogServerSender::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so that WaitRetry cannot miss the wake-up between testing the flag
        // and going to sleep.
        m_stop = true;
    }
    m_stopping.notify_all();
    m_queue.Close();
    if (m_cancelFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_cancelFd, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
}

bool LogServerSender::WaitRetry() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_stopping.wait_for(lock, m_retryDelay, [this] { return m_stop; });
}

void LogServerSender::Run() {
    // Outlives the loop rounds, so a failed line goes out again whole before a newer one is
    // popped.
    std::optional<std::string> pending;
    bool failedBefore = false;
    for (;;) {
        if (!pending) {
            std::string line;
            if (!m_queue.WaitPop(line)) return;
            line += '\n';
            pending = std::move(line);
        }
        switch (m_client.Send(pending->data(), pending->size())) {
            case CSocketClient::Result::Sent:
                pending.reset();
                failedBefore = false;
                break;
            case CSocketClient::Result::ConnectFailed:
            case CSocketClient::Result::SendFailed:
                // Only the second failure in a row waits; a successful send clears the count.
                if (failedBefore && !WaitRetry()) return;
                failedBefore = true;
                break;
            case CSocketClient::Result::Cancelled:
                return;
        }
    }
}

}  // namespace dovlog
