// GF(2^8) dot products over rows of bytes, the work of every linear encoder and erasure decoder
// here:
//   out[o][0 .. len) = XOR over s of coefficients[o][s] * src[s][0 .. len)
// At most 255 sources; outputs must not overlap them. Runs on the kernel of the active coding
// level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GfField.h"

namespace fennor {
enum class CodingLevel;
}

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

// A vector kernel with its coefficients expanded once: prepare turns an nout x nsrc matrix into
// nout x nsrc words, which run then applies to any number of blocks of at least width bytes. Up to
// `group` outputs go in one pass, which groups[nout - 1] makes alone.
using PreparedGroupFn = void (*)(size_t len, int nsrc, const uint8_t* const* src,
                                 uint8_t* const* out, const uint64_t* words);
struct PreparedKernel {
    size_t width;
    int group;
    const PreparedGroupFn* groups;
    void (*prepare)(int nsrc, int nout, const uint8_t* const* coefficients, uint64_t* words);
    void (*run)(size_t len, int nsrc, const uint8_t* const* src, int nout, uint8_t* const* out,
                const uint64_t* words);
};
#if defined(__x86_64__)
extern const PreparedKernel kPreparedSsse3;
extern const PreparedKernel kPreparedAvx2;
extern const PreparedKernel kPreparedAvx2Gfni;
extern const PreparedKernel kPreparedAvx512;
extern const PreparedKernel kPreparedAvx512Gfni;
#endif
// The widest kernel of a level; null for the levels without vector kernels.
const PreparedKernel* WidestKernel(CodingLevel level);

}  // namespace fennor::gf
