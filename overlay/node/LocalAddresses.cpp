/*
 * Converts local addresses into the fixed-size list of a peer info and searches such a list.
 */
#include "node/LocalAddresses.h"

#include <cstring>

namespace VYNFramework {

void fill_address_list(addresslist& out, const std::vector<connect_info>& addresses) {
    out.clear();
    int count = 0;
    for (const connect_info& info : addresses) {
        if (count == addresslist::kMaxEntries) break;
        address_entry& entry = out.entries[count++];
        entry = address_entry{};
        // The entry was just zeroed and the last byte is never written, so the text stays
        // NUL-terminated.
        std::strncpy(entry.ip, info.ip.c_str(), sizeof entry.ip - 1);
        entry.port = info.port;
        entry.transport = static_cast<uint8_t>(info.transport);
        entry.kind = static_cast<uint8_t>(info.kind);
        entry.family = 4;
    }
    out.count = static_cast<uint8_t>(count);
    out.present = true;
}

bool list_has_address(const addresslist& list, const char* ip, uint16_t port) {
    if (ip == nullptr) return false;
    // Clamped so that a count above the array size cannot lead past its end.
    const int count = list.count < addresslist::kMaxEntries ? list.count : addresslist::kMaxEntries;
    for (int i = 0; i < count; ++i) {
        const address_entry& entry = list.entries[i];
        // Addresses are compared as text, so two spellings of one address do not match.
        if (entry.port == port && strncmp(entry.ip, ip, sizeof entry.ip) == 0) return true;
    }
    return false;
}

}  // namespace VYNFramework
