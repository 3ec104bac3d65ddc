#include <cstring>

#include "platform/quicklz/BlockHeader.h"
#include "platform/quicklz/Level1.h"
#include "platform/quicklz/LittleEndian.h"
#include "platform/quicklz/QuickLz.h"

namespace quicklz {
namespace {

using namespace level1;

// Decoder side of the hash table: most recent position of each hash (position + 1; 0 = none),
// kept exactly as the encoder kept it.
class DecoderTable {
public:
    DecoderTable() { std::memset(m_position, 0, sizeof m_position); }

    // Hashes every position up to and including `last` that has not been hashed yet.
    void hash_upto(const uint8_t* out, size_t last) {
        for (; m_next <= last; ++m_next) {
            m_position[hash3(fetch3(out + m_next))] = static_cast<uint32_t>(m_next + 1);
        }
    }

    // Positions before `next` are never hashed (they lie inside a match).
    void skip_to(size_t next) { m_next = next; }

    uint32_t lookup(uint32_t hash) const { return m_position[hash]; }

private:
    uint32_t m_position[kHashSize];
    size_t m_next = 0;
};

// Decodes a body of `in_size` bytes into exactly `out_size` bytes; false when it does not fit.
bool decode_body(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
    DecoderTable table;
    size_t src = 0;
    size_t dst = 0;
    uint32_t control = 1;
    while (dst < out_size) {
        if (control == 1) {
            if (in_size - src < kControlSize) return false;
            control = load_le(in + src, kControlSize) | kStopBit;
            src += kControlSize;
        }
        const bool is_match = control & 1;
        control >>= 1;
        if (!is_match) {
            if (src >= in_size) return false;
            out[dst++] = in[src++];
            if (dst >= 3) table.hash_upto(out, dst - 3);
            continue;
        }
        if (in_size - src < 2) return false;
        const uint32_t token = load_le(in + src, 2);
        size_t length = token & 0xF;
        if (length != 0) {
            length += 2;
            src += 2;
        } else {
            if (in_size - src < 3) return false;
            length = in[src + 2];
            src += 3;
        }
        const uint32_t reference = table.lookup((token >> 4) & (kHashSize - 1));
        if (reference == 0 || length < 3 || length > out_size - dst) return false;
        const uint8_t* from = out + (reference - 1);
        for (size_t i = 0; i < length; ++i) out[dst + i] = from[i];  // may overlap forward
        table.hash_upto(out, dst);
        dst += length;
        table.skip_to(dst);
    }
    return true;
}

}  // namespace

long decompress(const void* src, size_t size, void* dst, size_t capacity) {
    if (src == nullptr || dst == nullptr) return -1;
    const auto* in = static_cast<const uint8_t*>(src);
    BlockHeader header;
    if (!header.read(in, size) || header.original_size > capacity) return -1;
    auto* out = static_cast<uint8_t*>(dst);
    const uint8_t* body = in + header.header_size;
    if (!header.compressed) {
        std::memcpy(out, body, header.original_size);
    } else if (!decode_body(body, header.block_size - header.header_size, out,
                            header.original_size)) {
        return -1;
    }
    return static_cast<long>(header.original_size);
}

}  // namespace quicklz
