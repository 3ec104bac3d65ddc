// Attribute 26 with its relay allocations, and attribute 31.
#pragma once

#include <list>

#include "protocol/ResourceObject.h"

namespace VYNFramework {

// Sub-attribute 32, a relay allocation: 16-bit value, then sub-attributes 27 and 2.
struct turnalloc : attr_slot {
    turnalloc() {}

    uint16_t value = 0;
    small_field_a sub27;
    addresslist addresses;

    void clear() {
        clear_slot();
        value = 0;
        sub27.clear();
        addresses.clear();
    }
};

// Attribute 26: sub-attributes 27, 29 (slot A, slot B when its flag is 1), 9, 8, 13, 32, 0.
struct type26_attr : attr_slot {
    small_field_a sub27;
    small_field_b sub29_a;
    small_field_b sub29_b;
    peerlist list9;
    peerlist list8;
    std::list<resourceobject> resources;
    std::list<turnalloc> allocations;
    std::list<peerinfo> peers;

    void clear() {
        clear_slot();
        sub27.clear();
        sub29_a.clear();
        sub29_b.clear();
        list9.clear();
        list8.clear();
        resources.clear();
        allocations.clear();
        peers.clear();
    }
};

// Attribute 31: a first and a second slot of each small field; a received one goes to the second
// when its flag byte is 1, to the first when it is 0, and is dropped otherwise.
struct type31_attr : attr_slot {
    small_field_a sub27[2];
    small_field_b sub29[2];
    small_field_c sub30[2];

    void clear() {
        clear_slot();
        for (int i = 0; i < 2; ++i) {
            sub27[i].clear();
            sub29[i].clear();
            sub30[i].clear();
        }
    }
};

}  // namespace VYNFramework
