#include "platform/bandwidth/ProbeServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/bandwidth/ProbeCodec.h"

namespace lumavo::bandwidth {

ProbeServer::~ProbeServer() { Stop(); }

bool ProbeServer::Start(const std::string& ip, uint16_t port) {
    if (m_fd >= 0) return false;
    m_fd = BindUdp(ip, port);
    if (m_fd < 0) return false;
    m_port = BoundPort(m_fd);
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ProbeServer::Stop() {
    if (m_fd < 0) return;
    m_wake.Signal();
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
    m_fd = -1;
}

void ProbeServer::Run() {
    std::vector<uint8_t> buffer(kProbeMaxDatagram);
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            m_wake.Drain();
            return;
        }
        for (;;) {
            sockaddr_in from{};
            socklen_t from_length = sizeof(from);
            const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_length);
            if (n < 0) break;
            const auto answer =
                m_responder.OnDatagram(AddressText(from), buffer.data(), static_cast<size_t>(n));
            if (!answer.empty())
                sendto(m_fd, answer.data(), answer.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), sizeof(from));
        }
    }
}

}  // namespace lumavo::bandwidth
