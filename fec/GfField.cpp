/*
 * Builds the field's tables as constant expressions, so they are ready before any code runs.
 * Powers and logs come first; MulConst multiplies through them to fill the split tables and the
 * affine matrices, while the zero-safe logs and exponents are rearranged copies of the same two
 * tables.
 */
#include "GfField.h"

namespace fennor::gf {

namespace {

struct Field {
    std::array<uint8_t, 512> exp{};
    std::array<uint8_t, 256> log{};
};

constexpr Field MakeField() {
    Field f;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[i] = f.exp[i + 255] = static_cast<uint8_t>(x);
        f.log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        // Reduces by the polynomial when bit 8 appears: 0x80 doubles to 0x100, which becomes 0x1D.
        // The 255 steps visit each non-zero element once, so only log[0] is left without a
        // meaning.
        if (x & 0x100) x ^= 0x11D;
    }
    return f;
}

constexpr Field kField = MakeField();

constexpr uint8_t MulConst(unsigned a, unsigned b) {
    // Zero has no logarithm and needs its own test. The largest sum is 254 + 254 = 508, inside the
    // doubled table.
    return a == 0 || b == 0 ? 0 : kField.exp[kField.log[a] + kField.log[b]];
}

using SplitTables = std::array<std::array<uint8_t, kSplitTableSize>, 256>;

constexpr SplitTables MakeSplitTables() {
    SplitTables t{};
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned x = 0; x < 16; ++x) {
            t[c][x] = MulConst(c, x);
            t[c][16 + x] = MulConst(c, x << 4);
        }
    }
    return t;
}

constexpr std::array<uint64_t, 256> MakeAffineMatrices() {
    std::array<uint64_t, 256> a{};
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned out = 0; out < 8; ++out) {
            uint64_t row = 0;
            for (unsigned in = 0; in < 8; ++in) {
                // Input bit in contributes to output bit out when c * 2^in has that bit. For c = 2
                // only 0x80, whose product is 0x1D, reaches output bit 0, so that row is 0x80 and
                // lands in byte 7.
                if ((MulConst(c, 1u << in) >> out) & 1) row |= 1u << in;
            }
            a[c] |= row << (8 * (7 - out));
        }
    }
    return a;
}

// Logs with zero at a sentinel whose sums all land in the zero tail of the exponent table.
constexpr std::array<uint16_t, 256> MakeZeroLogs() {
    std::array<uint16_t, 256> l{};
    // With 511 on one side the sum runs from 511 to 1022, past the last non-zero exponent at 509
    // and within the 1024 entries.
    l[0] = detail::kZeroLog;
    for (unsigned x = 1; x < 256; ++x) l[x] = kField.log[x];
    return l;
}

constexpr std::array<uint8_t, 1024> MakeZeroExps() {
    std::array<uint8_t, 1024> e{};
    for (unsigned i = 0; i < 510; ++i) e[i] = kField.exp[i % 255];
    return e;
}

}  // namespace

namespace detail {
constexpr std::array<uint8_t, 512> kExp = kField.exp;
constexpr std::array<uint8_t, 256> kLog = kField.log;
// At this alignment no 32-byte table straddles a 64-byte cache line.
alignas(64) constexpr SplitTables kSplitTables = MakeSplitTables();
constexpr std::array<uint64_t, 256> kAffineMatrices = MakeAffineMatrices();
constexpr std::array<uint16_t, 256> kZeroLogs = MakeZeroLogs();
constexpr std::array<uint8_t, 1024> kZeroExps = MakeZeroExps();
}  // namespace detail

}  // namespace fennor::gf
