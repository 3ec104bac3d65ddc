// Helpers of the socket, transport and simulator tests: a recording router and loopback UDP
// endpoints.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/InboundRouter.h"
#include "transport/ReadSet.h"
#include "transport/UdpSocket.h"

namespace nettest {

// Records every datagram handed to it and lets tests wait for a count.
class RecordingRouter : public VYNFramework::InboundRouter {
public:
    struct Datagram {
        std::string data;
        std::string ip;
        uint16_t port;
        int transport;
        bool wrapped;
    };

    int result = 0;  // returned by on_message

    int on_message(const char* data, int length, const char* ip, uint16_t port, int transport,
                   bool wrapped) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(
            {std::string(data, static_cast<size_t>(length)), ip, port, transport, wrapped});
        m_cond.notify_all();
        return result;
    }

    // True when at least `count` datagrams arrived within `ms`.
    bool wait_for(size_t count, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return m_received.size() >= count; });
    }

    std::vector<Datagram> received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Datagram> m_received;
};

// Installs a router for one scope.
class RouterScope {
public:
    explicit RouterScope(VYNFramework::InboundRouter* router) {
        VYNFramework::InboundRouter::install(router);
    }
    ~RouterScope() { VYNFramework::InboundRouter::install(nullptr); }
};

// A plain datagram socket bound to ip:0, closed at the end.
class RawUdp {
public:
    explicit RawUdp(const char* ip = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &address.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RawUdp() { close(m_fd); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;

    int fd() const { return m_fd; }
    uint16_t port() const { return m_port; }

    void send_to(const std::string& data, uint16_t port, const char* ip = "127.0.0.1") const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, ip, &to.sin_addr);
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // One datagram within `ms`, or false.
    bool receive(std::string& data, int ms = 5000) const {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, ms) != 1) return false;
        char buffer[65536];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0) return false;
        data.assign(buffer, static_cast<size_t>(n));
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A UdpSocket opened on `ip` at a port the system picks: its requested port is held by another
// socket, so the open falls back to port 0.
inline std::unique_ptr<VYNFramework::UdpSocket> open_udp(const char* ip = "127.0.0.1") {
    RawUdp holder(ip);
    auto socket = std::make_unique<VYNFramework::UdpSocket>(ip, holder.port());
    if (socket->open() != VYNFramework::SUCCESS) return nullptr;
    return socket;
}

// Waits until `socket` is readable (at most `ms`), then lets it read once.
inline int read_once(VYNFramework::SocketImplement& socket, int ms = 5000) {
    VYNFramework::ReadSet set;
    int highest = 0;
    socket.add_read_fds(highest, set);
    poll(set.entries(), static_cast<nfds_t>(set.count()), ms);
    return socket.on_readable(set);
}

}  // namespace nettest
