// IPv4 socket addresses for tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

// Builds a zeroed IPv4 address from dotted text and a host-order port, stored in network order.
inline sockaddr_in Ipv4(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}
