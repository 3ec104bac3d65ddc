// Small socket helpers of the probe: IPv4 UDP sockets and a wake-up descriptor for poll loops.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace lumavo::bandwidth {

// Parses a dotted IPv4 text and port; false for anything else.
bool MakeAddress(const std::string& ip, uint16_t port, sockaddr_in* out);
// The dotted text and port of an address, as "ip:port".
std::string AddressText(const sockaddr_in& address);
// A non-blocking UDP socket bound to ip:port (port 0: the system picks); -1 on failure.
int BindUdp(const std::string& ip, uint16_t port);
// The port a socket is bound to (0 on failure).
uint16_t BoundPort(int fd);

// An eventfd that wakes a poll loop; closed with the object.
class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    int fd() const { return m_fd; }
    void Signal();
    void Drain();

private:
    int m_fd = -1;
};

}  // namespace lumavo::bandwidth
