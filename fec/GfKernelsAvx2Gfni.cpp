// The AVX2 GFNI dot-product kernel, for CPUs with GFNI but without AVX-512: one affine instruction
// multiplies 32 bytes by a constant.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "GfKernels.h"
#include "GfRegisters.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("avx2,gfni")))
#define FENNOR_KERNEL_NAME DotProductAvx2Gfni
#define FENNOR_KERNEL_PREPARED kPreparedAvx2Gfni

namespace fennor::gf {
namespace {

struct Vec : Registers256 {
    using Input = Reg;
    using Coef = uint64_t;  // the affine matrix
    static constexpr int kUnroll = 2;
    static constexpr int kGroup = 6;

    static Coef MakeCoef(uint8_t c) { return AffineMatrix(c); }
    FENNOR_KERNEL_TARGET static Input Prepare(Reg x) { return x; }
    FENNOR_KERNEL_TARGET static Reg MulAcc(Reg acc, Input x, Coef a) {
        const Reg matrix = _mm256_set1_epi64x(static_cast<long long>(a));
        return _mm256_xor_si256(acc, _mm256_gf2p8affine_epi64_epi8(x, matrix, 0));
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
