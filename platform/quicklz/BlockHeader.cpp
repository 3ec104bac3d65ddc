/*
 * Converts a block header between its fields and its 3-byte or 9-byte form, and checks the sizes
 * on reading so that the decoder can rely on them.
 */
#include "platform/quicklz/BlockHeader.h"

#include "platform/quicklz/LittleEndian.h"

namespace quicklz {

void BlockHeader::write(uint8_t* dst) const {
    uint8_t flag = kLevel1 | kFixedBits | (compressed ? kCompressed : 0);
    if (header_size == kLongSize) {
        dst[0] = flag | kLongHeader;
        store_le(dst + 1, static_cast<uint32_t>(block_size), 4);
        store_le(dst + 5, static_cast<uint32_t>(original_size), 4);
    } else {
        dst[0] = flag;
        // One byte is enough: 215 literals need 7 control words, so the largest short block is 3 +
        // 28 + 215 = 246 bytes.
        dst[1] = static_cast<uint8_t>(block_size);
        dst[2] = static_cast<uint8_t>(original_size);
    }
}

bool BlockHeader::read(const uint8_t* src, size_t size) {
    if (size < kShortSize) return false;
    const uint8_t flag = src[0];
    if ((flag & kLevelMask) != kLevel1) return false;
    compressed = (flag & kCompressed) != 0;
    if (flag & kLongHeader) {
        if (size < kLongSize) return false;
        header_size = kLongSize;
        block_size = load_le(src + 1, 4);
        original_size = load_le(src + 5, 4);
    } else {
        header_size = kShortSize;
        block_size = src[1];
        original_size = src[2];
    }
    // The block may be shorter than the buffer; bytes after it are ignored. On failure the fields
    // may already be overwritten.
    if (block_size < header_size || block_size > size) return false;
    if (!compressed) return block_size - header_size == original_size;
    return block_size >= header_size + 4;  // at least one control word
}

}  // namespace quicklz
