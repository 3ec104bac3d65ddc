// VYNFramework::peerinfo: the value of attribute 0 and of sub-attribute 0.
#pragma once

#include <list>

#include "protocol/AddressList.h"
#include "protocol/AttrSlot.h"
#include "protocol/SmallFields.h"

namespace VYNFramework {

// Written as its present sub-attributes in the order 1, 3, 4, 2, 28, 27, 40.
struct peerinfo : attr_slot {
    peerinfo() {}  // leaves the buffers uninitialised, see attr_slot

    byte_field<512> id;        // 1 peer id
    text_field<512> name;      // 3
    u32_field sub4;            // 4
    addresslist addresses;     // 2
    u32_field sub28;           // 28
    small_field_a sub27;       // 27
    byte_field<1400> session;  // 40: session text, or a super node's load report

    void clear() {
        clear_slot();
        id.clear();
        name.clear();
        sub4.clear();
        addresses.clear();
        sub28.clear();
        sub27.clear();
        session.clear();
    }
};

// Attributes 8 and 9 and sub-attributes 8 and 9: a count byte, then type-0 peer infos.
struct peerlist : attr_slot {
    uint8_t count = 0;  // as received in the last occurrence; encode writes the list's size
    std::list<peerinfo> peers;

    void clear() {
        clear_slot();
        count = 0;
        peers.clear();
    }
};

}  // namespace VYNFramework
