// Records that cross the client node's object interface and the application callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/AddressInfo.h"

namespace VYNFramework {

// A name text of at most 31 characters, zero-padded; passed by value.
struct NodeName {
    char name[32] = {};
};
static_assert(sizeof(NodeName) == 32, "NodeName keeps its size");

// A node's name and addresses as the application sees them.
// 172 bytes: the ip text at byte 40 and the UDP port at byte 72.
struct PeerAddress {
    int32_t kind = 0;  // 1 for the node's own address
    NodeName name;
    AddressInfo address;
    unsigned char reserved[96] = {};  // further fields, zero
};
static_assert(sizeof(PeerAddress) == 172, "PeerAddress keeps its size");
static_assert(offsetof(PeerAddress, address) + offsetof(AddressInfo, udp_ip) == 40 &&
                  offsetof(PeerAddress, address) + offsetof(AddressInfo, udp_port) == 72,
              "PeerAddress layout");

}  // namespace VYNFramework
