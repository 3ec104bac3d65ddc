// The SSSE3 dot-product kernel: 16 bytes per shuffle.
#include <immintrin.h>

#include "GfKernels.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("ssse3")))
#define FENNOR_KERNEL_NAME DotProductSsse3

namespace fennor::gf {
namespace {

struct Vec {
    using Reg = __m128i;
    static constexpr size_t kWidth = kSsse3Width;
    static constexpr int kGroup = 4;
    FENNOR_KERNEL_TARGET static Reg Zero() { return _mm_setzero_si128(); }
    FENNOR_KERNEL_TARGET static Reg Load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    FENNOR_KERNEL_TARGET static void Store(uint8_t* p, Reg r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
    }
    FENNOR_KERNEL_TARGET static Reg Table(const uint8_t* p) { return Load(p); }
    FENNOR_KERNEL_TARGET static Reg LowNibbles(Reg x) {
        return _mm_and_si128(x, _mm_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg HighNibbles(Reg x) {
        return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg Shuffle(Reg table, Reg idx) {
        return _mm_shuffle_epi8(table, idx);
    }
    FENNOR_KERNEL_TARGET static Reg Xor3(Reg a, Reg b, Reg c) {
        return _mm_xor_si128(a, _mm_xor_si128(b, c));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
