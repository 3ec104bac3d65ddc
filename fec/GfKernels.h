// GF(2^8) dot products over rows of bytes, the work of every linear encoder and erasure decoder
// here:
//   out[o][0 .. len) = XOR over s of c(o, s) * src[s][0 .. len)
// where the constant c(o, s) is given by its split table at tables[o] + kSplitTableSize * s.
// Outputs must not overlap the sources. Runs on the kernel of the active coding level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GfField.h"

namespace fennor::gf {

void DotProduct(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint8_t* const* tables);

// The kernels behind DotProduct. A vector kernel needs len of at least its width.
using DotProductFn = void (*)(size_t len, int nsrc, const uint8_t* const* src, int nout,
                              uint8_t* const* out, const uint8_t* const* tables);
void DotProductScalar(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* tables);
#if defined(__x86_64__)
constexpr size_t kSsse3Width = 16;
constexpr size_t kAvx2Width = 32;
constexpr size_t kAvx512Width = 64;
void DotProductSsse3(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                     const uint8_t* const* tables);
void DotProductAvx2(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                    const uint8_t* const* tables);
void DotProductAvx512(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* tables);
#endif

}  // namespace fennor::gf
