/*
 * Collects text lines from loopback TCP connections for tests to read or wait for. One thread
 * polls the wake descriptor, the listener and the clients, accepts connections and cuts the
 * received bytes into lines. Results are shared with test threads under a mutex, and a condition
 * variable reports changes. In the other direction a test thread sets a flag under the mutex and
 * then calls Wake, since the poll has no timeout.
 */
#include "testing/logserver/LogServerDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumavo::doubles {

LogServerDouble::LogServerDouble(uint16_t port) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a fixed port be bound again while old connections to it are still in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname supplies the port that the system chose when 0 was asked for. Clients can
    // connect once listen succeeds, even before the thread runs.
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(m_listener);
        m_listener = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
}

LogServerDouble::~LogServerDouble() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Must follow the flag: Run looks at m_stop only after a wake-up.
    Wake();
    if (m_thread.joinable()) m_thread.join();
    // The thread has been joined, so its client list can be used here without a lock.
    for (Client& c : m_clients) close(c.fd);
    if (m_listener >= 0) close(m_listener);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void LogServerDouble::Wake() {
    uint64_t one = 1;
    // The eventfd adds up writes until it is read, so several wake-ups before one poll merge into
    // one.
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

std::vector<LogServerDouble::Line> LogServerDouble::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

size_t LogServerDouble::Connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

bool LogServerDouble::WaitForLines(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_lines.size() >= n; });
}

bool LogServerDouble::WaitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Lines that arrived before the call count too, from whichever connection.
    return m_changed.wait_for(lock, timeout, [&] {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const Line& line) { return line.text == text; });
    });
}

bool LogServerDouble::WaitForConnections(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_accepted >= n; });
}

void LogServerDouble::CloseConnections() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closeRequested = true;
    Wake();
    // The mutex is held from setting the flag until this wait, so the server thread cannot report
    // the closing before anyone listens for it.
    m_changed.wait(lock, [&] { return !m_closeRequested || m_stop; });
}

void LogServerDouble::Run() {
    for (;;) {
        // Entry 0 is the wake descriptor, 1 the listener, and entry i from 2 on belongs to
        // m_clients[i - 2]. The list is built anew each turn because clients come and go.
        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Client& c : m_clients) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = read(m_wakeFd, &count, sizeof count);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            if (m_closeRequested) {
                for (Client& c : m_clients) close(c.fd);
                m_clients.clear();
                m_closeRequested = false;
                m_changed.notify_all();
                // The polled entries now name closed descriptors, so the turn ends here and the
                // list is rebuilt.
                continue;
            }
        }
        // Runs backwards so that erasing a client leaves the indexes of those still to be visited
        // unchanged.
        for (size_t i = fds.size(); i-- > 2;) {
            if (fds[i].revents && !Receive(m_clients[i - 2])) {
                close(m_clients[i - 2].fd);
                m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i - 2));
            }
        }
        // Comes last because it appends to m_clients, which must match the polled entries during
        // the loop above.
        if (fds[1].revents & POLLIN) Accept();
    }
}

void LogServerDouble::Accept() {
    int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.push_back({fd, ++m_accepted, {}});
    m_changed.notify_all();
}

bool LogServerDouble::Receive(Client& client) {
    char buf[4096];
    ssize_t n = recv(client.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) return true;
    // 0 means the peer closed. Text after its last line feed is dropped with the client and never
    // becomes a line.
    if (n <= 0) return false;
    client.partial.append(buf, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t start = 0;
    // "ab\ncd\ne" yields "ab" and "cd"; "e" stays in `partial` until its line feed arrives in a
    // later read.
    for (size_t end; (end = client.partial.find('\n', start)) != std::string::npos;
         start = end + 1) {
        m_lines.push_back({client.number, client.partial.substr(start, end - start)});
    }
    client.partial.erase(0, start);
    m_changed.notify_all();
    return true;
}

}  // namespace lumavo::doubles
