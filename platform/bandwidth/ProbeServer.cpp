/*
 * Runs one thread that polls the UDP socket, a wake descriptor, the TCP listener and the accepted
 * clients. UDP datagrams are answered through ProbeResponder, while TCP connections are only
 * counted until the peer finishes. Start opens the sockets before the thread exists. From then on
 * the client list and the responder belong to that thread, until Stop has signalled and joined it.
 */
#include "platform/bandwidth/ProbeServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/bandwidth/ProbeCodec.h"

namespace lumavo::bandwidth {
namespace {

constexpr size_t kMaxTcpClients = 64;
constexpr int kPortAttempts = 8;

// A TCP listener on the UDP socket's address and port; -1 when it cannot be opened.
int listen_beside(int udp_fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // Reads the address back from the socket, because with port 0 the system chose the port.
    if (getsockname(udp_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ProbeServer::~ProbeServer() { Stop(); }

bool ProbeServer::Start(const std::string& ip, uint16_t port) {
    if (m_fd >= 0) return false;
    // A port the system picks is free for UDP only: pick again until TCP can have it too.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        m_fd = BindUdp(ip, port);
        if (m_fd < 0) return false;
        m_tcp_fd = listen_beside(m_fd);
        // With a fixed port there is one attempt, and a failed listener leaves the server running
        // with UDP only. With port 0 the UDP socket is given up and another port tried; after
        // eight failures m_fd is -1 and Start returns false.
        if (m_tcp_fd >= 0 || port != 0) break;
        close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0) return false;
    m_port = BoundPort(m_fd);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ProbeServer::Stop() {
    if (m_fd < 0) return;
    m_wake.Signal();
    // The join comes before the closes, since the thread may still be using these descriptors and
    // the client list.
    if (m_thread.joinable()) m_thread.join();
    for (const auto& client : m_tcp_clients) close(client.fd);
    m_tcp_clients.clear();
    if (m_tcp_fd >= 0) close(m_tcp_fd);
    m_tcp_fd = -1;
    close(m_fd);
    m_fd = -1;
}

void ProbeServer::Run() {
    std::vector<uint8_t> buffer(kProbeMaxDatagram);
    for (;;) {
        // Slots 0 to 2 are fixed and clients start at 3. poll ignores a negative descriptor, so an
        // m_tcp_fd of -1 needs no special case.
        std::vector<pollfd> fds = {{m_fd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}, {m_tcp_fd, POLLIN, 0}};
        for (const auto& client : m_tcp_clients) fds.push_back({client.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & POLLIN) ServeUdp(buffer);
        if (m_tcp_fd >= 0 && (fds[2].revents & POLLIN)) AcceptTcp();
        // Walks fds rather than m_tcp_clients, because AcceptTcp may just have added clients and
        // ServeTcp may erase them. New clients wait for the next poll.
        for (size_t i = 3; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ServeTcp(fds[i].fd, buffer);
    }
}

void ProbeServer::ServeUdp(std::vector<uint8_t>& buffer) {
    for (;;) {
        sockaddr_in from{};
        socklen_t from_length = sizeof(from);
        const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
        // Only an error ends the loop, so m_fd must be non-blocking or the thread would never get
        // back to the wake descriptor. An empty datagram (n of 0) goes on and is refused by
        // DecodeProbe.
        if (n < 0) return;
        const auto answer =
            m_responder.OnDatagram(AddressText(from), buffer.data(), static_cast<size_t>(n));
        if (!answer.empty())
            sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                   sizeof(from));
    }
}

void ProbeServer::AcceptTcp() {
    for (;;) {
        const int fd = accept4(m_tcp_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (m_tcp_clients.size() >= kMaxTcpClients) {
            // Accepted and closed at once, since a connection left in the queue would make every
            // poll return immediately.
            close(fd);
            continue;
        }
        m_tcp_clients.push_back({fd, 0});
    }
}

void ProbeServer::ServeTcp(int fd, std::vector<uint8_t>& buffer) {
    auto it = m_tcp_clients.begin();
    while (it != m_tcp_clients.end() && it->fd != fd) ++it;
    if (it == m_tcp_clients.end()) return;
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            it->bytes += static_cast<uint64_t>(n);
            continue;
        }
        // Nothing more for now: the entry keeps its running total for the next round.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;  // the client finished sending (or failed)
    }
    // The count of bytes received, 8 bytes in network order, never more than was received.
    uint8_t count[8];
    // The lowest byte goes last: 1000 bytes received is 0x3E8, sent as six zero bytes, then 03 E8.
    for (int i = 7, shift = 0; i >= 0; --i, shift += 8) count[i] = static_cast<uint8_t>(it->bytes >> shift);
    // A client that sent fewer than 8 bytes is closed without an answer. MSG_NOSIGNAL turns a
    // vanished peer into an error instead of a SIGPIPE.
    if (it->bytes >= sizeof(count)) send(fd, count, sizeof(count), MSG_NOSIGNAL);
    close(fd);
    m_tcp_clients.erase(it);
}

}  // namespace lumavo::bandwidth
