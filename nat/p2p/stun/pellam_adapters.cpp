/*
 * Builds the list of IPv4 adapter addresses, from an installed function if there is one, else by
 * walking getifaddrs. The installed function is shared state behind a mutex; readers copy it out
 * and call the copy.
 */
#include "nat/p2p/stun/pellam_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>

namespace pellam {

namespace {

std::mutex g_adapter_lock;
AdapterSource g_adapter_source;

std::vector<std::string> system_adapters() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
            // An interface without an address has a null ifa_addr, so this test must come before
            // the family is read.
            if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
            if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN];
            const auto* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
            if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr)
                out.emplace_back(text);
        }
        freeifaddrs(list);
    }
    if (out.empty()) out.emplace_back("127.0.0.1");
    return out;
}

}  // namespace

std::vector<std::string> local_adapter_addresses() {
    AdapterSource source;
    {
        // The lock covers only the copy, so a source that itself calls set_adapter_source does not
        // deadlock.
        std::lock_guard<std::mutex> guard(g_adapter_lock);
        source = g_adapter_source;
    }
    return source ? source() : system_adapters();
}

void set_adapter_source(AdapterSource source) {
    std::lock_guard<std::mutex> guard(g_adapter_lock);
    g_adapter_source = std::move(source);
}

}  // namespace pellam
