/*
 * Learns the local IPv4 address by having the kernel choose a route for a UDP socket and then
 * asking which address it took.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "biz/Tools/Utilities.h"

std::string GetLocalIP(const std::string& probe) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = 0;
    // Only dotted IPv4 text is accepted; a host name gives an empty result without a lookup.
    if (inet_pton(AF_INET, probe.c_str(), &to.sin_addr) != 1) return {};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    std::string address;
    sockaddr_in own{};
    socklen_t length = sizeof own;
    char text[INET_ADDRSTRLEN] = {};
    // The order matters: before connect the socket has no chosen local address to report.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
        inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) {
        address = text;
    }
    close(fd);
    return address;
}
