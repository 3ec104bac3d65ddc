/*
 * Picks one IPv4 address for this machine by trying the host name, the default route's interface
 * and the adapter list in turn. Each later source is asked only while the address is still empty,
 * so an empty text serves as the failure signal between the steps.
 */
#include "nat/p2p/stun/pellam_localhost.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nat/p2p/stun/pellam_adapters.h"
#include "nat/p2p/stun/pellam_log.h"
#include "nat/p2p/stun/pellam_timecheck.h"
#include "pj/sock.h"

namespace pellam {

namespace {

bool is_loopback(const in_addr& a) {
    return (ntohl(a.s_addr) >> 24) == 127;
}

// The interface of the IPv4 default route (/proc/net/route), or "".
std::string default_route_interface() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the column names
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination;
        if (fields >> iface >> destination && destination == "00000000") return iface;
    }
    return "";
}

std::string interface_address(const std::string& name) {
    std::string found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* ifa = list; ifa != nullptr && found.empty(); ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (name != ifa->ifa_name || !(ifa->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) found = text;
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

std::string find_local_host_address() {
    pellam_timecheck timecheck("GetLocalHostName");
    // Zero-filled and offered one byte short, so the name is terminated even if gethostname cuts
    // it.
    char host[100] = {};
    std::string address;
    if (gethostname(host, sizeof host - 1) == 0) {
        in_addr resolved{};
        if (pj_resolve_ipv4(host, &resolved, 1) == 1 && !is_loopback(resolved))
            address = pj_inet_ntoa(resolved);
    }
    // Without a default route the name is empty and matches no interface, so the search falls
    // through to the adapter list.
    if (address.empty()) address = interface_address(default_route_interface());
    if (address.empty()) address = local_adapter_addresses().front();
    pellam_log_info("Local host name :%s locap IP address %s", host, address.c_str());
    return address;
}

}  // namespace pellam
