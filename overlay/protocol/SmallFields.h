// The fixed sub-attributes 27, 29 and 30. Their length fields carry 4, 2 and 4 while 9, 3 and 5
// value bytes follow; readers take the fixed size, never the length field.
#pragma once

#include "protocol/AttrSlot.h"

namespace VYNFramework {

// Sub-type 27: byte flag, 32-bit a, 32-bit b.
struct small_field_a : attr_slot {
    static constexpr uint16_t kLengthField = 4;
    static constexpr int kValueSize = 9;
    uint8_t flag = 0;
    uint32_t a = 0;
    uint32_t b = 0;

    void clear() { *this = small_field_a{}; }
};

// Sub-type 29: byte flag, 16-bit value.
struct small_field_b : attr_slot {
    static constexpr uint16_t kLengthField = 2;
    static constexpr int kValueSize = 3;
    uint8_t flag = 0;
    uint16_t value = 0;

    void clear() { *this = small_field_b{}; }
};

// Sub-type 30: byte flag, 32-bit value.
struct small_field_c : attr_slot {
    static constexpr uint16_t kLengthField = 4;
    static constexpr int kValueSize = 5;
    uint8_t flag = 0;
    uint32_t value = 0;

    void clear() { *this = small_field_c{}; }
};

}  // namespace VYNFramework
