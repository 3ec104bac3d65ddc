// The AVX-512 GFNI dot-product kernel: multiplication by a constant is a linear map of the bits of
// a byte, which one affine instruction applies to 64 bytes.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "GfKernels.h"
#include "GfRegisters.h"

#define FENNOR_KERNEL_TARGET __attribute__((target("avx512f,avx512bw,gfni")))
#define FENNOR_KERNEL_NAME DotProductAvx512Gfni
#define FENNOR_KERNEL_PREPARED kPreparedAvx512Gfni

namespace fennor::gf {
namespace {

struct Vec : Registers512 {
    using Input = Reg;
    using Coef = uint64_t;  // the affine matrix
    static constexpr int kUnroll = 2;
    static constexpr int kGroup = 8;

    static Coef MakeCoef(uint8_t c) { return AffineMatrix(c); }
    FENNOR_KERNEL_TARGET static Input Prepare(Reg x) { return x; }
    FENNOR_KERNEL_TARGET static Reg MulAcc(Reg acc, Input x, Coef a) {
        return _mm512_xor_si512(acc, Mul(x, a));
    }
    // acc ^ a * x ^ b * y in one ternary-logic instruction.
    FENNOR_KERNEL_TARGET static Reg MulAcc2(Reg acc, Input x, Coef a, Input y, Coef b) {
        return _mm512_ternarylogic_epi64(acc, Mul(x, a), Mul(y, b), 0x96);
    }
    FENNOR_KERNEL_TARGET static Reg Mul(Input x, Coef a) {
        Reg matrix = _mm512_set1_epi64(static_cast<long long>(a));
#if defined(__clang__)
        // clang 14 folds the broadcast into the instruction's memory operand and then encodes its
        // displacement unscaled, reading the wrong matrix; the matrix stays in a register.
        __asm__("" : "+v"(matrix));
#endif
        return _mm512_gf2p8affine_epi64_epi8(x, matrix, 0);
    }
};

}  // namespace

#include "GfDotKernel.inc"

}  // namespace fennor::gf
