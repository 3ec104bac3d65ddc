/*
 * Selects a dot-product kernel from the active coding level and the block length, and supplies the
 * scalar one. DotProduct walks the level's chain and hands the whole block to the first kernel
 * whose width it reaches, falling back to table look-ups. WidestKernel returns the prepared form
 * of the chain's first kernel but offers nothing narrower, so its user must check the width
 * itself.
 */
#include "GfKernels.h"

#include <algorithm>
#include <array>

#include "CodingLevel.h"

namespace fennor::gf {

namespace {

using Products = std::array<std::array<uint8_t, 256>, 256>;

// Every product a * b, filled on first use (the guard of the local static orders the threads).
const Products& AllProducts() {
    // Takes 64 KiB, indexed by coefficient and then by source byte, so one row holds every product
    // of one constant.
    static Products products;
    static const bool filled = [] {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) products[a][b] = Mul(a, b);
        }
        return true;
    }();
    (void)filled;
    return products;
}

}  // namespace

// Output by output, up to four sources per sweep, one look-up per source byte.
void DotProductScalar(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* coefficients) {
    const Products& products = AllProducts();
    for (int o = 0; o < nout; ++o) {
        uint8_t* dst = out[o];
        // The sweeps below only XOR into dst, so it has to start at zero; with no sources the
        // output stays zero.
        std::fill_n(dst, len, 0);
        const uint8_t* c = coefficients[o];
        int s = 0;
        // Four sources share one load and store of each output byte. Ten sources make two such
        // sweeps and leave two for the single loop.
        for (; s + 4 <= nsrc; s += 4) {
            const uint8_t *r0 = products[c[s]].data(), *r1 = products[c[s + 1]].data();
            const uint8_t *r2 = products[c[s + 2]].data(), *r3 = products[c[s + 3]].data();
            const uint8_t *x0 = src[s], *x1 = src[s + 1], *x2 = src[s + 2], *x3 = src[s + 3];
            for (size_t i = 0; i < len; ++i)
                dst[i] ^= r0[x0[i]] ^ r1[x1[i]] ^ r2[x2[i]] ^ r3[x3[i]];
        }
        for (; s < nsrc; ++s) {
            const uint8_t* row = products[c[s]].data();
            const uint8_t* x = src[s];
            for (size_t i = 0; i < len; ++i) dst[i] ^= row[x[i]];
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

// The order matters because DotProduct takes the first fit. Each chain ends in the 16-byte kernel,
// so at a vector level the scalar code sees only blocks of less than 16 bytes.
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
            // Blocks of 64 bytes or more take the first kernel, 32 to 63 the second, 16 to 31 the
            // third.
            return {{{DotProductAvx512, kAvx512Width}, avx2, ssse3}, 3};
        case CodingLevel::kAvx512Gfni:
            return {{{DotProductAvx512Gfni, kAvx512Width}, avx2Gfni, ssse3}, 3};
        default:
            break;
    }
#else
    (void)level;
#endif
    // An empty chain sends every length to the scalar kernel.
    return {{}, 0};
}

}  // namespace

// Has to name the same kernel as the head of ChainOf for each level; a new level needs a case in
// both.
const PreparedKernel* WidestKernel(CodingLevel level) {
#if defined(__x86_64__)
    switch (level) {
        case CodingLevel::kSsse3:
            return &kPreparedSsse3;
        case CodingLevel::kAvx2:
            return &kPreparedAvx2;
        case CodingLevel::kAvx2Gfni:
            return &kPreparedAvx2Gfni;
        case CodingLevel::kAvx512:
            return &kPreparedAvx512;
        case CodingLevel::kAvx512Gfni:
            return &kPreparedAvx512Gfni;
        default:
            break;
    }
#else
    (void)level;
#endif
    return nullptr;
}

void DotProduct(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint8_t* const* coefficients) {
    if (nout <= 0 || len == 0) return;
    const KernelChain chain = ChainOf(ActiveCodingLevel());
    for (int i = 0; i < chain.count; ++i) {
        // A 40-byte block at kAvx512 skips the 64-byte kernel and runs on AVX2. A block is never
        // split between kernels, so the chosen one also covers any remainder beyond its width.
        if (len >= chain.kernels[i].width) {
            return chain.kernels[i].fn(len, nsrc, src, nout, out, coefficients);
        }
    }
    DotProductScalar(len, nsrc, src, nout, out, coefficients);
}

}  // namespace fennor::gf
