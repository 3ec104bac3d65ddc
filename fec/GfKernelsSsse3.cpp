// The SSSE3 dot-product kernel: split tables, 16 bytes per shuffle.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "GfKernels.h"
#include "GfRegisters.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("ssse3")))
#define FENNOR_KERNEL_NAME DotProductSsse3
#define FENNOR_KERNEL_PREPARED kPreparedSsse3

namespace fennor::gf {
namespace {

struct Vec : Registers128 {
    struct Input {
        Reg lo, hi;
    };
    using Coef = const uint8_t*;  // the split table
    static constexpr int kUnroll = 2;
    static constexpr int kGroup = 4;

    static Coef MakeCoef(uint8_t c) { return SplitTable(c); }
    FENNOR_KERNEL_TARGET static Input Prepare(Reg x) {
        const Reg mask = _mm_set1_epi8(0x0F);
        // The shift works on 16-bit lanes and moves four bits of the upper byte into the lower
        // one, so the mask must follow it. Masking also keeps bit 7 of every index clear; the
        // shuffle gives zero where it is set.
        return {_mm_and_si128(x, mask), _mm_and_si128(_mm_srli_epi16(x, 4), mask)};
    }
    // Multiplication distributes over XOR, so the two nibble products add up: x = 0x53 takes t[3]
    // ^ t[16 + 5].
    FENNOR_KERNEL_TARGET static Reg MulAcc(Reg acc, const Input& in, Coef t) {
        const Reg lo = _mm_shuffle_epi8(Load(t), in.lo);
        const Reg hi = _mm_shuffle_epi8(Load(t + 16), in.hi);
        return _mm_xor_si128(acc, _mm_xor_si128(lo, hi));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
