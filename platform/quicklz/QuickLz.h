// Block codec in the format of QuickLZ 1.5.0, compression level 1, streaming buffer 1500.
//
// A block is a header followed by the body. The header is 3 bytes for inputs of at most 215 bytes
// (flag, total block size, original size: one byte each) and 9 bytes otherwise (flag, then total
// block size and original size as 32-bit little-endian numbers). Flag bits: 0 compressed (clear:
// the body is the input as is), 1 nine-byte header, 2-3 the level (1), 4-5 the value 3, 6 set.
//
// Every block is coded on its own: nothing is carried from one call to the next, so calls on any
// threads run side by side. The working state lives on the caller's stack; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quicklz {

// Room an output buffer needs so that compress() of `size` bytes always succeeds.
constexpr size_t compress_bound(size_t size) {
    return size + 400;
}

// Compresses `size` bytes of `src` into one block in `dst` (room for `capacity` bytes).
// Returns the block size; 0 when `size` is 0 or the block does not fit into `capacity`.
size_t compress(const void* src, size_t size, void* dst, size_t capacity);

// Decodes the block at the start of `src` (`size` readable bytes) into `dst` (room for
// `capacity` bytes). Returns the original length, or -1 when the block is damaged or does not
// fit: a header, block size, length, match reference or copy outside the given buffers.
// Never reads beyond `src + size` nor writes beyond `dst + capacity`.
long decompress(const void* src, size_t size, void* dst, size_t capacity);

}  // namespace quicklz
