#include "tools/logs/SignalStop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lumavo::ulmar {
namespace {

std::atomic<bool> g_stopRequested{false};
int g_wakeRead = -1;
int g_wakeWrite = -1;

void OnStopSignal(int) {
    const int saved = errno;
    g_stopRequested.store(true);
    const char byte = 1;
    if (g_wakeWrite >= 0) [[maybe_unused]]
        ssize_t n = ::write(g_wakeWrite, &byte, 1);
    errno = saved;
}

}  // namespace

SignalStop::SignalStop() {
    g_stopRequested.store(false);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeRead = fds[0];
        g_wakeWrite = fds[1];
    }
    struct sigaction act {};
    act.sa_handler = OnStopSignal;
    sigemptyset(&act.sa_mask);
    ::sigaction(SIGINT, &act, &m_oldInt);
    ::sigaction(SIGTERM, &act, &m_oldTerm);
}

SignalStop::~SignalStop() {
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    if (g_wakeRead >= 0) ::close(g_wakeRead);
    if (g_wakeWrite >= 0) ::close(g_wakeWrite);
    g_wakeRead = g_wakeWrite = -1;
}

bool SignalStop::Pause(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    while (!g_stopRequested.load()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        pollfd wake{g_wakeRead, POLLIN, 0};
        ::poll(&wake, g_wakeRead >= 0 ? 1 : 0, static_cast<int>(left.count()));
    }
    return false;
}

const std::atomic<bool>& SignalStop::Flag() const {
    return g_stopRequested;
}

}  // namespace lumavo::ulmar
