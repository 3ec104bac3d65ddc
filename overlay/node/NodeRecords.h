// Records that cross the client node's object interface and the application callbacks.
#pragma once

#include <cstdint>

#include "transport/AddressInfo.h"

namespace VYNFramework {

// A name text of at most 31 characters, zero-padded; passed by value.
struct NodeName {
    char name[32] = {};
};
static_assert(sizeof(NodeName) == 32, "NodeName keeps its size");

// A node's name and addresses as the application sees them.
struct PeerAddress {
    int32_t kind = 0;  // 1 for the node's own address
    NodeName name;
    AddressInfo address;
};

}  // namespace VYNFramework
