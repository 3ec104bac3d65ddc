/*
 * Accepts loopback clients and gives each one a thread running Serve, which reads the CONNECT
 * header, sends the scripted answer and, after a 200, opens the target, forwards the first
 * tunnelled header and hands both sockets to Relay. AcceptLoop, ReadHeader and Relay all poll
 * m_wakeFd next to their sockets. The destructor writes that eventfd once and nothing reads it, so
 * it stays readable and ends all of them. m_mutex guards the two record lists and the list of
 * connection threads.
 */
#include "testing/connectproxy/ConnectProxyDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumavo::doubles {
namespace {

constexpr size_t kMaxProxyHeader = 8192;

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed peer into an error return; without it SIGPIPE could end the whole test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The port of "CONNECT 127.0.0.1:<port> ..." or "CONNECT localhost:<port> ...", else 0.
uint16_t LoopbackTarget(const std::string& header) {
    for (const std::string host : {"CONNECT 127.0.0.1:", "CONNECT localhost:"}) {
        if (header.rfind(host, 0) == 0) {
            const long port = std::strtol(header.c_str() + host.size(), nullptr, 10);
            return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
        }
    }
    return 0;
}

int ConnectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// A failed step returns with m_listener still -1 and no thread running, so Listening() answers
// false. sin_port stays 0, which lets the system pick a free port, and getsockname reads the
// choice back for Port().
ConnectProxyDouble::ConnectProxyDouble(std::string statusLine) : m_statusLine(std::move(statusLine)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listener = fd;
    // The thread starts last because AcceptLoop reads m_listener and m_wakeFd without a lock.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

ConnectProxyDouble::~ConnectProxyDouble() {
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
    }
    // The acceptor is joined first, so no connection thread can be added once the list has been
    // taken.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapped out so that the joins below run without the mutex; a Serve still at work may
        // need it to record a header.
        connections.swap(m_connections);
    }
    for (std::thread& connection : connections) connection.join();
    if (m_listener >= 0) ::close(m_listener);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

std::vector<std::string> ConnectProxyDouble::ConnectRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connects;
}

std::vector<std::string> ConnectProxyDouble::TunnelledRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tunnelled;
}

void ConnectProxyDouble::AcceptLoop() {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, client] {
            Serve(client);
            ::close(client);
        });
    }
}

std::string ConnectProxyDouble::ReadHeader(int fd) {
    std::string header;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (header.find("\r\n\r\n") == std::string::npos) {
        // Checked after the search for the blank line: 8192 bytes ending in one are accepted, 8192
        // bytes without one give an empty result.
        if (header.size() >= kMaxProxyHeader) return {};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return {};
        if (fds[1].revents != 0) return {};
        char byte;  // one byte at a time: nothing after the header may be taken here
        if (::recv(fd, &byte, 1, 0) != 1) return {};
        header += byte;
    }
    return header;
}

void ConnectProxyDouble::Serve(int client) {
    const std::string request = ReadHeader(client);
    if (request.empty()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connects.push_back(request);
    }
    const std::string answer = m_statusLine + "\r\n\r\n";
    if (!SendAll(client, answer.data(), answer.size())) return;
    // The spaces are part of the match: "HTTP/1.0 200 Connection established" opens a tunnel, a
    // line that ends right after 200 does not.
    if (m_statusLine.find(" 200 ") == std::string::npos) return;
    const uint16_t port = LoopbackTarget(request);
    const int server = port == 0 ? -1 : ConnectLoopback(port);
    if (server < 0) return;
    // Read whole before anything is forwarded, so it can be recorded; bytes behind it stay in the
    // socket for Relay.
    const std::string first = ReadHeader(client);
    if (!first.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tunnelled.push_back(first);
        }
        if (SendAll(server, first.data(), first.size())) Relay(client, server);
    }
    ::close(server);
}

void ConnectProxyDouble::Relay(int client, int server) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents != 0) return;
        for (int side = 0; side < 2; ++side) {
            // A hang-up or error sets revents even without POLLIN; recv then returns 0 or less,
            // which ends the relay in both directions.
            if (fds[side].revents == 0) continue;
            const ssize_t got = ::recv(fds[side].fd, buffer, sizeof(buffer), 0);
            if (got <= 0 || !SendAll(fds[1 - side].fd, buffer, static_cast<size_t>(got))) return;
        }
    }
}

}  // namespace lumavo::doubles
