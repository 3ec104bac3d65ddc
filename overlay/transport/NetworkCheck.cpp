/*
 * Flattens the system's interface list into plain records, which has_network then judges without
 * any system call, so it works on a list from any source.
 */
#include "transport/NetworkCheck.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace VYNFramework {

bool list_interfaces(std::vector<InterfaceAddress>& list) {
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return false;
    for (const ifaddrs* entry = head; entry != nullptr; entry = entry->ifa_next) {
        InterfaceAddress address;
        address.name = entry->ifa_name ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // getifaddrs may give an entry without an address, so the null test must precede the
        // family test.
        address.ipv4 = entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET;
        list.push_back(address);
    }
    // The names were copied into strings above, so the list can go.
    freeifaddrs(head);
    return true;
}

bool has_network(const std::vector<InterfaceAddress>& list) {
    for (const InterfaceAddress& address : list) {
        if (address.up && !address.loopback && address.ipv4) return true;
    }
    return false;
}

}  // namespace VYNFramework
