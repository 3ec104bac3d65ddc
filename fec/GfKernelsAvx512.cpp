// The AVX-512BW dot-product kernel: 64 bytes per shuffle, the 16-byte tables repeated in all four
// lanes, three-way XOR in one ternary-logic instruction.
#include <immintrin.h>

#include "GfKernels.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("avx512f,avx512bw")))
#define FENNOR_KERNEL_NAME DotProductAvx512

namespace fennor::gf {
namespace {

struct Vec {
    using Reg = __m512i;
    static constexpr size_t kWidth = kAvx512Width;
    static constexpr int kGroup = 4;
    FENNOR_KERNEL_TARGET static Reg Zero() { return _mm512_setzero_si512(); }
    FENNOR_KERNEL_TARGET static Reg Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    FENNOR_KERNEL_TARGET static void Store(uint8_t* p, Reg r) { _mm512_storeu_si512(p, r); }
    FENNOR_KERNEL_TARGET static Reg Table(const uint8_t* p) {
        // The masked form: the plain one starts from an undefined register that GCC warns about.
        return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    FENNOR_KERNEL_TARGET static Reg LowNibbles(Reg x) {
        return _mm512_and_si512(x, _mm512_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg HighNibbles(Reg x) {
        return _mm512_and_si512(_mm512_srli_epi16(x, 4), _mm512_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg Shuffle(Reg table, Reg idx) {
        return _mm512_shuffle_epi8(table, idx);
    }
    FENNOR_KERNEL_TARGET static Reg Xor3(Reg a, Reg b, Reg c) {
        return _mm512_ternarylogic_epi64(a, b, c, 0x96);
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
