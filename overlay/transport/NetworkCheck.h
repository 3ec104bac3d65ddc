// Whether the machine is on a network: an up, non-loopback interface with an IPv4 address.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace VYNFramework {

// One address entry of one interface, as getifaddrs lists them.
struct InterfaceAddress {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool ipv4 = false;
};

// Fills the list; false when the system cannot list the interfaces.
using InterfaceLister = std::function<bool(std::vector<InterfaceAddress>&)>;

// The system's interfaces through getifaddrs.
bool list_interfaces(std::vector<InterfaceAddress>& list);

// True when some entry is up, not loopback and IPv4.
bool has_network(const std::vector<InterfaceAddress>& list);

}  // namespace VYNFramework
