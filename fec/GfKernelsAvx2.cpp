// The AVX2 dot-product kernel: 32 bytes per shuffle, the 16-byte tables repeated in both lanes.
#include <immintrin.h>

#include "GfKernels.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("avx2")))
#define FENNOR_KERNEL_NAME DotProductAvx2

namespace fennor::gf {
namespace {

struct Vec {
    using Reg = __m256i;
    static constexpr size_t kWidth = kAvx2Width;
    static constexpr int kGroup = 4;
    FENNOR_KERNEL_TARGET static Reg Zero() { return _mm256_setzero_si256(); }
    FENNOR_KERNEL_TARGET static Reg Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    FENNOR_KERNEL_TARGET static void Store(uint8_t* p, Reg r) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), r);
    }
    FENNOR_KERNEL_TARGET static Reg Table(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    FENNOR_KERNEL_TARGET static Reg LowNibbles(Reg x) {
        return _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg HighNibbles(Reg x) {
        return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    }
    FENNOR_KERNEL_TARGET static Reg Shuffle(Reg table, Reg idx) {
        return _mm256_shuffle_epi8(table, idx);
    }
    FENNOR_KERNEL_TARGET static Reg Xor3(Reg a, Reg b, Reg c) {
        return _mm256_xor_si256(a, _mm256_xor_si256(b, c));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
