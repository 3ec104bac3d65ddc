// The AVX-512BW dot-product kernel: split tables repeated in all four lanes, 64 bytes per shuffle,
// the three-way XOR in one ternary-logic instruction.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "GfKernels.h"
#include "GfRegisters.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("avx512f,avx512bw")))
#define FENNOR_KERNEL_NAME DotProductAvx512
#define FENNOR_KERNEL_PREPARED kPreparedAvx512

namespace fennor::gf {
namespace {

struct Vec : Registers512 {
    struct Input {
        Reg lo, hi;
    };
    using Coef = const uint8_t*;  // the split table
    static constexpr int kUnroll = 2;
    static constexpr int kGroup = 6;

    static Coef MakeCoef(uint8_t c) { return SplitTable(c); }
    FENNOR_KERNEL_TARGET static Input Prepare(Reg x) {
        const Reg mask = _mm512_set1_epi8(0x0F);
        return {_mm512_and_si512(x, mask), _mm512_and_si512(_mm512_srli_epi16(x, 4), mask)};
    }
    FENNOR_KERNEL_TARGET static Reg MulAcc(Reg acc, const Input& in, Coef t) {
        const Reg lo = _mm512_shuffle_epi8(Lanes(t), in.lo);
        const Reg hi = _mm512_shuffle_epi8(Lanes(t + 16), in.hi);
        return _mm512_ternarylogic_epi64(acc, lo, hi, 0x96);
    }
    // The masked broadcast: the plain one starts from an undefined register that GCC warns about.
    FENNOR_KERNEL_TARGET static Reg Lanes(const uint8_t* p) {
        return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
