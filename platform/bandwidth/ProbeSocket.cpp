/*
 * Wraps the system calls the probe needs: parsing and printing IPv4 addresses, opening bound UDP
 * sockets, and an eventfd that lets one thread end another's poll. A failure comes back as false,
 * -1 or port 0, and a socket that can't be bound is closed before the return.
 */
#include "platform/bandwidth/ProbeSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lumavo::bandwidth {

bool MakeAddress(const std::string& ip, uint16_t port, sockaddr_in* out) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton takes numeric text only, so a host name such as "relay.example" fails here and
    // *out keeps its old value.
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return false;
    *out = address;
    return true;
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

int BindUdp(const std::string& ip, uint16_t port) {
    sockaddr_in address{};
    if (!MakeAddress(ip, port, &address)) return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

WakeFd::WakeFd() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
    if (m_fd >= 0) close(m_fd);
}

// The eventfd's counter keeps the descriptor readable until it is drained, so a signal sent before
// the poll starts is not lost.
void WakeFd::Signal() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof(one));
}

// One read resets the counter to zero, however many signals were added; with none pending the
// non-blocking read returns at once.
void WakeFd::Drain() {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof(value));
}

}  // namespace lumavo::bandwidth
