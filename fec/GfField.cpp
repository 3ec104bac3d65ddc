#include "GfField.h"

#include <array>

namespace fennor::gf {
namespace {

struct Field {
    std::array<uint8_t, 512> exp{};  // doubled so that exp[log a + log b] needs no reduction
    std::array<uint8_t, 256> log{};
};

constexpr Field MakeField() {
    Field f;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[i] = f.exp[i + 255] = static_cast<uint8_t>(x);
        f.log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return f;
}

constexpr Field kField = MakeField();

constexpr uint8_t MulConst(uint8_t a, uint8_t b) {
    return a == 0 || b == 0 ? 0 : kField.exp[kField.log[a] + kField.log[b]];
}

using SplitTables = std::array<std::array<uint8_t, kSplitTableSize>, 256>;

constexpr SplitTables MakeSplitTables() {
    SplitTables t{};
    for (int c = 0; c < 256; ++c) {
        for (int x = 0; x < 16; ++x) {
            t[c][x] = MulConst(static_cast<uint8_t>(c), static_cast<uint8_t>(x));
            t[c][16 + x] = MulConst(static_cast<uint8_t>(c), static_cast<uint8_t>(x << 4));
        }
    }
    return t;
}

alignas(64) constexpr SplitTables kSplitTables = MakeSplitTables();

}  // namespace

uint8_t Mul(uint8_t a, uint8_t b) {
    return MulConst(a, b);
}

uint8_t Inverse(uint8_t a) {
    return kField.exp[255 - kField.log[a]];
}

const uint8_t* SplitTable(uint8_t c) {
    return kSplitTables[c].data();
}

}  // namespace fennor::gf
