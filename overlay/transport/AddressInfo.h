// AddressInfo: the local or a peer's UDP and TCP address as it crosses the client's interface.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Plain record of fixed layout (it crosses the library boundary inside PeerAddress).
struct AddressInfo {
    uint32_t flags = 0;    // 0 when produced locally
    char udp_ip[16] = {};  // dotted text, zero-padded
    char tcp_ip[16] = {};  // dotted text, zero-padded
    uint16_t udp_port = 0;
    uint16_t tcp_port = 0;
};

static_assert(sizeof(AddressInfo) == 40, "AddressInfo keeps its size");

}  // namespace VYNFramework
