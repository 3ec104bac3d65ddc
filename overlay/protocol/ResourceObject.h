// VYNFramework::resourceobject (attribute 13) and the lookup key (attribute 12).
#pragma once

#include "protocol/PeerInfo.h"

namespace VYNFramework {

// How resource objects and lookup keys begin: b0, b1, then sub-attributes 11, 15 (nothing on the
// wire), 0 and 3, each written only when present.
struct keyed_value : attr_slot {
    keyed_value() {}  // leaves the buffers uninitialised, see attr_slot

    uint8_t b0 = 0;
    uint8_t b1 = 0;
    byte_field<512> resource_id;  // 11: hashed key
    attr_slot sub15;              // 15: only its presence
    peerinfo owner;               // 0
    text_field<512> name;         // 3: key text

    void clear() {
        clear_slot();
        b0 = b1 = 0;
        resource_id.clear();
        sub15.clear_slot();
        owner.clear();
        name.clear();
    }
};

// A stored value's description: the keyed prefix, then 18, 14, 17, 25 and 2.
struct resourceobject : keyed_value {
    resourceobject() {}

    byte_field<1000> sub18;  // 18
    u32_field sub14;         // 14
    byte_field<1000> sub17;  // 17
    text_field<1400> sub25;  // 25
    addresslist addresses;   // 2

    void clear() {
        keyed_value::clear();
        sub18.clear();
        sub14.clear();
        sub17.clear();
        sub25.clear();
        addresses.clear();
    }
};

// Attribute 12, the lookup key: the keyed prefix, then 37 (the user message).
struct type12_attr : keyed_value {
    type12_attr() {}

    byte_field<1400> sub37;

    void clear() {
        keyed_value::clear();
        sub37.clear();
    }
};

}  // namespace VYNFramework
