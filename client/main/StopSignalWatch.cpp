/*
 * Turns a stop signal into a quit message by way of a pipe and a thread, because a signal handler
 * may call only async-signal-safe functions and write is one of them. The constructor has the pipe
 * and thread ready before the handlers go in, and the destructor takes them down in the opposite
 * order.
 */
#include "client/main/StopSignalWatch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ui/CWindowWnd.h"

namespace veltro {
namespace {

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kQuitByte = 'q';
constexpr char kEndByte = 'e';

// The write end of the watch's pipe; -1 when no watch runs.
volatile sig_atomic_t g_stopSignalFd = -1;

void OnStopSignal(int) {
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = g_stopSignalFd;
    if (fd >= 0) {
        const ssize_t ignored = ::write(fd, &kQuitByte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

StopSignalWatch::StopSignalWatch() {
    if (::pipe2(m_pipe, O_CLOEXEC) != 0) return;
    g_stopSignalFd = m_pipe[1];
    m_thread = std::thread([this] { Run(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &m_previous[i]);
}

StopSignalWatch::~StopSignalWatch() {
    // A failed pipe2 leaves both ends at -1; then no thread or handler was set up.
    if (m_pipe[0] < 0) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &m_previous[i], nullptr);
    g_stopSignalFd = -1;
    // Retried when interrupted, since without the end byte the join would wait forever.
    while (::write(m_pipe[1], &kEndByte, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignalWatch::Run() {
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(m_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kEndByte) return;
        lumavo::ui::PostQuitMessage(0);
    }
}

}  // namespace veltro
