#include <algorithm>
#include <cstring>

#include "platform/quicklz/BlockHeader.h"
#include "platform/quicklz/Level1.h"
#include "platform/quicklz/LittleEndian.h"
#include "platform/quicklz/QuickLz.h"

namespace quicklz {
namespace {

using namespace level1;

// Most recent position of each hash and the three bytes seen there (position + 1; 0 = none).
struct EncoderTable {
    uint32_t bytes[kHashSize];
    uint32_t position[kHashSize];
};

// Output of the body: groups of a control word and its tokens, bounded by the capacity.
class BodyWriter {
public:
    BodyWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

    // Opens the next group when the current one is full (and the first group on the first call).
    // False when the worst case of a group covering `input_left` bytes may not fit.
    bool next_token(size_t input_left) {
        if (m_started && (m_control & 1) == 0) return true;
        const size_t worst = kControlSize + std::min(kTokensPerControl * 3, input_left);
        if (m_capacity - m_size < worst) return false;
        if (m_started) store_le(m_out + m_control_at, (m_control >> 1) | kStopBit, kControlSize);
        m_started = true;
        m_control_at = m_size;
        m_size += kControlSize;
        m_control = kStopBit;
        return true;
    }

    bool group_full() const { return m_started && (m_control & 1) != 0; }

    void literal(uint8_t byte) {
        m_out[m_size++] = byte;
        m_control >>= 1;
    }

    void match(uint32_t hash, size_t length) {
        if (length < kShortMatchLimit) {
            store_le(m_out + m_size, (hash << 4) | static_cast<uint32_t>(length - 2), 2);
            m_size += 2;
        } else {
            store_le(m_out + m_size, (hash << 4) | static_cast<uint32_t>(length << 16), 3);
            m_size += 3;
        }
        m_control = (m_control >> 1) | kStopBit;
    }

    // Writes the last control word and pads the body to its minimum size; 0 when it does not fit.
    size_t finish() {
        while ((m_control & 1) == 0) m_control >>= 1;
        store_le(m_out + m_control_at, (m_control >> 1) | kStopBit, kControlSize);
        if (m_size < kMinBody) {
            if (m_capacity < kMinBody) return 0;
            std::memset(m_out + m_size, 0, kMinBody - m_size);
            m_size = kMinBody;
        }
        return m_size;
    }

    size_t size() const { return m_size; }

private:
    uint8_t* m_out;
    size_t m_capacity;
    size_t m_size = 0;
    size_t m_control_at = 0;
    uint32_t m_control = kStopBit;
    bool m_started = false;
};

bool run_of_six(const uint8_t* p) {
    return p[0] == p[1] && p[1] == p[2] && p[2] == p[3] && p[3] == p[4] && p[4] == p[5];
}

// Encodes `size` bytes into a body; 0 when the data does not compress or does not fit.
size_t encode_body(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
    EncoderTable table;
    std::memset(&table, 0, sizeof table);
    BodyWriter writer(out, capacity);
    const size_t match_limit = size > kLiteralTail ? size - kLiteralTail : 0;
    size_t src = 0;
    size_t literals = 0;
    while (src < match_limit) {
        // Give up on data that does not shrink, as QuickLZ does: checked at each full group
        // once half of the input is behind.
        if (writer.group_full() && src > size / 2 && writer.size() > src - (src >> 5)) return 0;
        if (!writer.next_token(size - src)) return 0;
        const uint32_t fetch = fetch3(in + src);
        const uint32_t hash = hash3(fetch);
        const bool same_bytes = table.bytes[hash] == fetch;
        const uint32_t previous = table.position[hash];
        table.bytes[hash] = fetch;
        table.position[hash] = static_cast<uint32_t>(src + 1);
        const size_t from = previous - 1;
        const bool usable = same_bytes && previous != 0 &&
                            (src - from > 2 || (src == from + 1 && literals >= 3 && src > 3 &&
                                                run_of_six(in + src - 3)));
        if (!usable) {
            writer.literal(in[src++]);
            ++literals;
            continue;
        }
        const size_t limit = std::min(kMaxMatch, size - kMatchStop - src);
        size_t length = 3;
        while (length < limit && in[from + length] == in[src + length]) ++length;
        writer.match(hash, length);
        src += length;
        literals = 0;
    }
    while (src < size) {
        if (!writer.next_token(size - src)) return 0;
        writer.literal(in[src++]);
    }
    return writer.finish();
}

}  // namespace

size_t compress(const void* src, size_t size, void* dst, size_t capacity) {
    if (size == 0 || src == nullptr || dst == nullptr || size > UINT32_MAX - 400) return 0;
    BlockHeader header;
    header.header_size = BlockHeader::size_for(size);
    header.original_size = size;
    if (capacity < header.header_size) return 0;
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    const size_t body =
        encode_body(in, size, out + header.header_size, capacity - header.header_size);
    if (body != 0) {
        header.compressed = true;
        header.block_size = header.header_size + body;
    } else {
        if (capacity - header.header_size < size) return 0;
        std::memcpy(out + header.header_size, in, size);
        header.block_size = header.header_size + size;
    }
    header.write(out);
    return header.block_size;
}

}  // namespace quicklz
