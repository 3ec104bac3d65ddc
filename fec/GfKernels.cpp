#include "GfKernels.h"

#include <cstring>

#include "CodingLevel.h"

namespace fennor::gf {

void DotProductScalar(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* tables) {
    for (int o = 0; o < nout; ++o) {
        uint8_t* dst = out[o];
        std::memset(dst, 0, len);
        for (int s = 0; s < nsrc; ++s) {
            const uint8_t* t = tables[o] + kSplitTableSize * s;
            const uint8_t* x = src[s];
            for (size_t i = 0; i < len; ++i) dst[i] ^= t[x[i] & 15] ^ t[16 + (x[i] >> 4)];
        }
    }
}

void DotProduct(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint8_t* const* tables) {
    if (nout <= 0 || len == 0) return;
    DotProductFn kernel = DotProductScalar;
#if defined(__x86_64__)
    switch (ActiveCodingLevel()) {
        case CodingLevel::kAvx512:
            if (len >= kAvx512Width) {
                kernel = DotProductAvx512;
                break;
            }
            [[fallthrough]];
        case CodingLevel::kAvx2:
            if (len >= kAvx2Width) {
                kernel = DotProductAvx2;
                break;
            }
            [[fallthrough]];
        case CodingLevel::kSsse3:
            if (len >= kSsse3Width) kernel = DotProductSsse3;
            break;
        default:
            break;
    }
#endif
    kernel(len, nsrc, src, nout, out, tables);
}

}  // namespace fennor::gf
