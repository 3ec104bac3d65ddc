// The top-level attribute values without nested records: 5, 6, 7, 34, 36, 39 and 41.
#pragma once

#include "protocol/AddressList.h"
#include "protocol/AttrSlot.h"

namespace VYNFramework {

// Attribute 5: bytes b[0..4], then b[4] bytes of data.
struct type5_attr : attr_slot {
    uint8_t b[5] = {};
    unsigned char data[255];

    type5_attr() {}
    void clear() {
        clear_slot();
        for (uint8_t& v : b) v = 0;
    }
};

// Attribute 6: one byte (number << 2 | flag_a << 1 | flag_b), an id as sub-attribute 1, and a
// second id when flag_b is set.
struct type6_attr : attr_slot {
    type6_attr() {}

    uint8_t number = 0;  // 0..63
    bool flag_a = false;
    bool flag_b = false;
    byte_field<512> id1;
    byte_field<512> id2;

    void clear() {
        clear_slot();
        number = 0;
        flag_a = flag_b = false;
        id1.clear();
        id2.clear();
    }
};

// Attribute 7: six flags in bits 7..2 of the first byte, then three zero bytes.
struct type7_attr : attr_slot {
    bool flags[6] = {};

    void clear() { *this = type7_attr{}; }
};

// Attribute 34: an address list (when present), a byte and a 32-bit value.
struct type34_attr : attr_slot {
    addresslist addresses;
    uint8_t byte = 0;
    uint32_t value = 0;

    void clear() {
        clear_slot();
        addresses.clear();
        byte = 0;
        value = 0;
    }
};

// Attribute 36, the request payload: number, two text lengths, then the texts without a
// terminator. In memory each text is followed by a NUL.
struct type36_attr : attr_slot {
    static constexpr uint32_t kMaxValue = 1400;  // longer values are not kept
    static constexpr uint32_t kMaxText1 = 1399;
    static constexpr uint32_t kMaxText2 = 99;
    uint32_t number = 0;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    char text1[kMaxText1 + 1];
    char text2[kMaxText2 + 1];
    bool oversized = false;  // a value over kMaxValue came and was stepped over (not present)

    type36_attr() { text1[0] = text2[0] = '\0'; }
    void clear() {
        clear_slot();
        number = len1 = len2 = 0;
        text1[0] = text2[0] = '\0';
        oversized = false;
    }
};

// Attribute 39, the response flags.
struct type39_attr : attr_slot {
    uint8_t last_response = 0;
    uint8_t continue_flag = 0;

    void clear() { *this = type39_attr{}; }
};

// Attribute 41, the super-node payload: number, data length, data.
struct type41_attr : attr_slot {
    static constexpr uint32_t kMaxValue = 1400;  // longer values are not kept
    static constexpr uint32_t kMaxData = 1400;
    uint32_t number = 0;
    uint32_t length = 0;
    unsigned char data[kMaxData];

    type41_attr() {}
    void clear() {
        clear_slot();
        number = length = 0;
    }
};

}  // namespace VYNFramework
