// Constants of the level-1 body shared by the encoder and the decoder.
//
// The body is a sequence of groups: a 32-bit little-endian control word followed by up to 31
// tokens, one control bit each (bit 0 first; bit 31 is a stop bit). A clear bit is one literal
// byte. A set bit is a match of 2 bytes, ((hash << 4) | (length - 2)) for lengths 3 to 17, or of
// 3 bytes, (hash << 4) followed by the length (18 to 255). The hash names the most recent earlier
// position whose three bytes hash to it; both sides keep that table by hashing every literal
// position and every match start, never the positions inside a match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quicklz::level1 {

constexpr size_t kHashBits = 12;
constexpr size_t kHashSize = size_t{1} << kHashBits;
constexpr size_t kControlSize = 4;
constexpr size_t kTokensPerControl = 31;
constexpr uint32_t kStopBit = 1u << 31;
constexpr size_t kShortMatchLimit = 18;  // lengths below use the 2-byte form
constexpr size_t kMaxMatch = 255;
constexpr size_t kMinBody = 9;  // shorter bodies are padded
// The last bytes of a block are always literals: no match starts within the last 11 bytes nor
// reaches into the last 5.
constexpr size_t kLiteralTail = 11;
constexpr size_t kMatchStop = 5;

// Hash of the three bytes at `p` (little-endian).
inline uint32_t hash3(uint32_t fetch) {
    return ((fetch >> 12) ^ fetch) & (kHashSize - 1);
}

inline uint32_t fetch3(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

}  // namespace quicklz::level1
