// The AVX2 dot-product kernel: split tables repeated in both lanes, 32 bytes per shuffle.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "GfKernels.h"
#include "GfRegisters.h"

// The attribute enables AVX2 for the marked functions alone, whatever the build flags. These
// macros and Vec must be defined before GfDotKernel.inc is included below.
#define FENNOR_KERNEL_TARGET __attribute__((target("avx2")))
#define FENNOR_KERNEL_NAME DotProductAvx2
#define FENNOR_KERNEL_PREPARED kPreparedAvx2

namespace fennor::gf {
namespace {

struct Vec : Registers256 {
    struct Input {
        Reg lo, hi;
    };
    using Coef = const uint8_t*;  // the split table
    static constexpr int kUnroll = 2;
    static constexpr int kGroup = 4;

    static Coef MakeCoef(uint8_t c) { return SplitTable(c); }
    FENNOR_KERNEL_TARGET static Input Prepare(Reg x) {
        const Reg mask = _mm256_set1_epi8(0x0F);
        // AVX2 has no byte shift; the 16-bit shift drags in bits of the neighbouring byte, which
        // the mask removes. 0xA7 splits into lo 0x07 and hi 0x0A.
        return {_mm256_and_si256(x, mask), _mm256_and_si256(_mm256_srli_epi16(x, 4), mask)};
    }
    FENNOR_KERNEL_TARGET static Reg MulAcc(Reg acc, const Input& in, Coef t) {
        // The shuffle gives zero for an index with its top bit set, so it relies on the nibbles
        // masked in Prepare.
        const Reg lo = _mm256_shuffle_epi8(Lanes(t), in.lo);
        const Reg hi = _mm256_shuffle_epi8(Lanes(t + 16), in.hi);
        return _mm256_xor_si256(acc, _mm256_xor_si256(lo, hi));
    }
    FENNOR_KERNEL_TARGET static Reg Lanes(const uint8_t* p) {
        // The shuffle looks up within each 128-bit lane, so both lanes need the 16 entries.
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
