// GF(2^8) dot products over rows of bytes, the work of every linear encoder and erasure decoder
// here:
//   out[o][0 .. len) = XOR over s of coefficients[o][s] * src[s][0 .. len)
// At most 255 sources; outputs must not overlap them. Runs on the kernel of the active coding
// level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GfField.h"

namespace fennor::gf {

void DotProduct(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint8_t* const* coefficients);

// The kernels behind DotProduct. A vector kernel needs len of at least its width.
using DotProductFn = void (*)(size_t len, int nsrc, const uint8_t* const* src, int nout,
                              uint8_t* const* out, const uint8_t* const* coefficients);
void DotProductScalar(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* coefficients);
#if defined(__x86_64__)
constexpr size_t kSsse3Width = 16;
constexpr size_t kAvx2Width = 32;
constexpr size_t kAvx512Width = 64;
void DotProductSsse3(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                     const uint8_t* const* coefficients);
void DotProductAvx2(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                    const uint8_t* const* coefficients);
void DotProductAvx2Gfni(size_t len, int nsrc, const uint8_t* const* src, int nout,
                        uint8_t* const* out, const uint8_t* const* coefficients);
void DotProductAvx512(size_t len, int nsrc, const uint8_t* const* src, int nout,
                      uint8_t* const* out, const uint8_t* const* coefficients);
void DotProductAvx512Gfni(size_t len, int nsrc, const uint8_t* const* src, int nout,
                          uint8_t* const* out, const uint8_t* const* coefficients);
#endif

}  // namespace fennor::gf
