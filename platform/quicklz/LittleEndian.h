// Little-endian loads and stores of 1 to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quicklz {

inline uint32_t load_le(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

inline void store_le(uint8_t* p, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace quicklz
