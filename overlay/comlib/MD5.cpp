/*
 * Computes MD5 incrementally: input gathers in a 64-byte buffer, and each completed block is mixed
 * into four state words. The buffer's fill level is not stored but derived from the bit count, so
 * the two must change together. Taking a digest feeds padding through the ordinary update path and
 * then restores the running state. Words are assembled and stored low byte first, whatever the
 * byte order of the machine.
 */
#include "comlib/MD5.h"

#include <bit>
#include <cstring>

#include "comlib/HexString.h"

namespace comLib {
namespace {

// Each byte is widened to unsigned before shifting; as a promoted int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32_t load_le(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le(uint32_t v, unsigned char* p) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Per-step shift amounts and sine-derived constants of RFC 1321.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

}  // namespace

MD5::MD5() {
    reset();
}

void MD5::reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
}

void MD5::transform(const unsigned char block[64]) {
    // Works from a local copy of the words, so block may be the object's own buffer or lie
    // directly in the caller's input.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                // Each round visits all 16 words in its own order: step 17 reads word (5 * 17 + 1)
                // % 16 = 6, step 33 word 8 and step 49 word 7.
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
                break;
        }
        // Computed before the roles rotate, since it needs the old a. Afterwards b still holds its
        // old value, to which the rotated sum is added.
        const uint32_t rotated = std::rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void MD5::update(const unsigned char* input, uint32_t length) {
    uint32_t index = (m_count[0] >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    // A sum smaller than the addend means the low word wrapped, so one is carried. The next line
    // adds the three bits lost by the shift: 0x20000000 bytes give bits = 0 and add 1 to the high
    // word.
    if ((m_count[0] += bits) < bits) ++m_count[1];
    m_count[1] += length >> 29;

    uint32_t i = 0;
    const uint32_t room = 64 - index;
    // With 60 bytes buffered and 70 arriving, 4 complete the buffer, 64 are transformed straight
    // from input and 2 start the next block. A block that becomes exactly full is processed at
    // once, so at least one byte of room remains between calls.
    if (length >= room) {
        std::memcpy(m_buffer + index, input, room);
        transform(m_buffer);
        for (i = room; i + 63 < length; i += 64) transform(input + i);
        index = 0;
    }
    if (length > i) std::memcpy(m_buffer + index, input + i, length - i);
}

void MD5::update(const char* text) {
    update(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void MD5::update(std::FILE* file) {
    // A null stream adds nothing. Otherwise this call takes over closing, so the caller must not
    // use the stream afterwards.
    if (!file) return;
    unsigned char piece[1024];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        update(piece, static_cast<uint32_t>(got));
    std::fclose(file);
}

const unsigned char* MD5::digest() {
    // Padding may run through a block transform that refills the buffer, so the buffer is saved
    // along with the state and the count.
    uint32_t saved_state[4];
    uint32_t saved_count[2];
    unsigned char saved_buffer[64];
    std::memcpy(saved_state, m_state, sizeof m_state);
    std::memcpy(saved_count, m_count, sizeof m_count);
    std::memcpy(saved_buffer, m_buffer, sizeof m_buffer);

    unsigned char length_bytes[8];
    // Taken from the saved count because the padding update below advances m_count, and the length
    // must cover the message alone.
    store_le(saved_count[0], length_bytes);
    store_le(saved_count[1], length_bytes + 4);
    static const unsigned char kPadding[64] = {0x80};
    const uint32_t index = (saved_count[0] >> 3) & 0x3F;
    // Brings the fill level to 56, leaving 8 bytes for the length. With 3 bytes buffered it adds
    // 53; with 56 buffered it adds 64, the most ever needed and exactly the size of kPadding.
    update(kPadding, index < 56 ? 56 - index : 120 - index);
    update(length_bytes, 8);
    for (int i = 0; i < 4; ++i) store_le(m_state[i], m_digest + 4 * i);

    std::memcpy(m_state, saved_state, sizeof m_state);
    std::memcpy(m_count, saved_count, sizeof m_count);
    std::memcpy(m_buffer, saved_buffer, sizeof m_buffer);
    return m_digest;
}

std::string MD5::to_string() {
    return to_hex_string(digest(), 16);
}

}  // namespace comLib
