// The header in front of every block: flag byte, total block size and original size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quicklz {

struct BlockHeader {
    static constexpr uint8_t kCompressed = 0x01;
    static constexpr uint8_t kLongHeader = 0x02;
    static constexpr uint8_t kLevelMask = 0x0C;
    static constexpr uint8_t kLevel1 = 1 << 2;
    static constexpr uint8_t kFixedBits = (3 << 4) | (1 << 6);
    static constexpr size_t kShortSize = 3;
    static constexpr size_t kLongSize = 9;
    static constexpr size_t kShortLimit = 215;  // longest input with a 3-byte header

    bool compressed = false;
    size_t header_size = 0;
    size_t block_size = 0;  // header included
    size_t original_size = 0;

    // Header size used for an input of `original_size` bytes.
    static size_t size_for(size_t original_size) {
        return original_size <= kShortLimit ? kShortSize : kLongSize;
    }

    // Writes the header for this record to `dst` (header_size bytes).
    void write(uint8_t* dst) const;

    // Reads a header from `src` (`size` readable bytes). False when the bytes are too few, the
    // level is not 1 or the sizes contradict each other or the buffer.
    bool read(const uint8_t* src, size_t size);
};

}  // namespace quicklz
