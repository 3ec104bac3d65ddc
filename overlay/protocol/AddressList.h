// Sub-attribute 2: a counted list of candidate addresses.
#pragma once

#include "protocol/AttrSlot.h"

namespace VYNFramework {

// One entry: 14 bytes on the wire, 20 when the second-address flag is set (the second port and
// address are stepped over on reading and written as zeros).
struct address_entry {
    bool second_address = false;  // byte 0 bit 7
    uint8_t family = 4;           // byte 0 bits 3-0, 4 for IPv4
    uint8_t byte1 = 0;
    uint8_t byte2 = 0;
    uint32_t value = 0;
    uint8_t transport = 0;  // byte 7 bits 7-4 (transtype)
    uint8_t kind = 0;       // byte 7 bits 3-0 (addrtype)
    uint16_t port = 0;
    char ip[16] = {};  // dotted IPv4 text
};

struct addresslist : attr_slot {
    static constexpr int kMaxEntries = 16;
    static constexpr int kEntrySize = 14;
    static constexpr int kSecondAddressSize = 6;

    uint8_t count = 0;
    address_entry entries[kMaxEntries];

    void clear() {
        clear_slot();
        count = 0;
    }
};

}  // namespace VYNFramework
