// Building blocks of VYNP attributes: type numbers, the 4-byte header and the value slots.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Top-level attribute types of a message body.
enum attr_type : uint8_t {
    ATTR_PEER_INFO = 0,
    ATTR_TYPE5 = 5,
    ATTR_TYPE6 = 6,
    ATTR_TYPE7 = 7,
    ATTR_PEER_LIST8 = 8,
    ATTR_PEER_LIST9 = 9,
    ATTR_LOOKUP_KEY = 12,
    ATTR_RESOURCE = 13,
    ATTR_TYPE14 = 14,
    ATTR_TYPE26 = 26,
    ATTR_TYPE31 = 31,
    ATTR_TYPE34 = 34,
    ATTR_TYPE35 = 35,
    ATTR_REQUEST_PAYLOAD = 36,
    ATTR_RESPONSE_ID = 38,
    ATTR_RESPONSE_FLAGS = 39,
    ATTR_SN_PAYLOAD = 41,
};

// Sub-attribute types, read only inside an enclosing value.
enum sub_attr_type : uint8_t {
    SUB_PEER = 0,
    SUB_PEER_ID = 1,
    SUB_ADDRESS_LIST = 2,
    SUB_NAME = 3,
    SUB_4 = 4,
    SUB_PEER_LIST8 = 8,
    SUB_PEER_LIST9 = 9,
    SUB_RESOURCE_ID = 11,
    SUB_RESOURCE = 13,
    SUB_14 = 14,
    SUB_15 = 15,
    SUB_17 = 17,
    SUB_18 = 18,
    SUB_25 = 25,
    SUB_27 = 27,
    SUB_28 = 28,
    SUB_29 = 29,
    SUB_30 = 30,
    SUB_RELAY_ALLOC = 32,
    SUB_37 = 37,
    SUB_SESSION = 40,
};

// The 4 bytes before every value: type, flags byte (bit 7 first flag, bit 6 second flag),
// 16-bit big-endian value length.
struct attr_header {
    uint8_t type = 0;
    bool flag1 = false;
    bool flag2 = false;
    uint16_t length = 0;
};

// What every slot holds besides its value: the header as received and whether it is present.
// Records keep their large buffers uninitialised: a byte beyond a stored length is never read.
struct attr_slot {
    attr_header header;
    bool present = false;

    void clear_slot() {
        header = attr_header{};
        present = false;
    }
};

// Bytes of at most N, held with their length.
template <int N>
struct byte_field : attr_slot {
    static constexpr int kLimit = N;
    int32_t length = 0;
    unsigned char data[N];

    byte_field() {}
    void clear() {
        clear_slot();
        length = 0;
    }
};

// Text of at most N bytes (no terminator on the wire), held with its length and a NUL.
template <int N>
struct text_field : attr_slot {
    static constexpr int kLimit = N;
    int32_t length = 0;
    char text[N + 1];

    text_field() { text[0] = '\0'; }
    void clear() {
        clear_slot();
        length = 0;
        text[0] = '\0';
    }
};

// A 32-bit value.
struct u32_field : attr_slot {
    uint32_t value = 0;

    void clear() {
        clear_slot();
        value = 0;
    }
};

}  // namespace VYNFramework
