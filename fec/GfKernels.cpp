#include "GfKernels.h"

#include <cstring>

#include "CodingLevel.h"

namespace fennor::gf {

void DotProductScalar(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* coefficients) {
    for (int o = 0; o < nout; ++o) {
        uint8_t* dst = out[o];
        std::memset(dst, 0, len);
        for (int s = 0; s < nsrc; ++s) {
            const uint8_t* t = SplitTable(coefficients[o][s]);
            const uint8_t* x = src[s];
            for (size_t i = 0; i < len; ++i) dst[i] ^= t[x[i] & 15] ^ t[16 + (x[i] >> 4)];
        }
    }
}

namespace {

struct Kernel {
    DotProductFn fn;
    size_t width;
};

// The vector kernels of a level, widest first; the scalar one serves what is shorter than them all.
struct KernelChain {
    Kernel kernels[3];
    int count;
};

KernelChain ChainOf(CodingLevel level) {
#if defined(__x86_64__)
    const Kernel ssse3{DotProductSsse3, kSsse3Width};
    const Kernel avx2{DotProductAvx2, kAvx2Width};
    const Kernel avx2Gfni{DotProductAvx2Gfni, kAvx2Width};
    switch (level) {
        case CodingLevel::kSsse3:
            return {{ssse3}, 1};
        case CodingLevel::kAvx2:
            return {{avx2, ssse3}, 2};
        case CodingLevel::kAvx2Gfni:
            return {{avx2Gfni, ssse3}, 2};
        case CodingLevel::kAvx512:
            return {{{DotProductAvx512, kAvx512Width}, avx2, ssse3}, 3};
        case CodingLevel::kAvx512Gfni:
            return {{{DotProductAvx512Gfni, kAvx512Width}, avx2Gfni, ssse3}, 3};
        default:
            break;
    }
#else
    (void)level;
#endif
    return {{}, 0};
}

}  // namespace

void DotProduct(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint8_t* const* coefficients) {
    if (nout <= 0 || len == 0) return;
    const KernelChain chain = ChainOf(ActiveCodingLevel());
    for (int i = 0; i < chain.count; ++i) {
        if (len >= chain.kernels[i].width) {
            return chain.kernels[i].fn(len, nsrc, src, nout, out, coefficients);
        }
    }
    DotProductScalar(len, nsrc, src, nout, out, coefficients);
}

}  // namespace fennor::gf
