// The value compressor: QuickLZ level-1 blocks (platform/quicklz), one block per call.
//
// A stateless singleton: every call codes its buffer on its own, with its working state on the
// caller's stack, so calls on any threads run side by side.
#pragma once

namespace VYNFramework {

class Compressor {
public:
    // The singleton, created on first use under the compressor's creation mutex.
    static Compressor* instance();
    // Deletes the singleton (the framework stop calls it).
    static void release();

    // Compresses `length` bytes of `data` into `out` (room for `out_size` bytes; length + 400
    // always suffices). Returns the block size, 0 for a length of 0, -1 for a null buffer, a
    // negative length or a block that does not fit into `out_size`.
    int compress(const char* data, int length, char* out, int out_size) const;

    // Decodes the block at `data` (`length` readable bytes) into `out` (room for `out_size`
    // bytes). Returns the decoded length, or -1 for a null buffer or a block that is damaged or
    // does not fit either buffer (blocks come from other users over the network).
    int decompress(const char* data, int length, char* out, int out_size) const;

    ~Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

private:
    Compressor() = default;
};

}  // namespace VYNFramework
