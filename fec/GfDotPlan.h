// One coefficient matrix prepared for many dot products (see GfKernels.h): the kernel of the
// active coding level is picked and the coefficients are expanded for it once, so that a block of
// small packets pays for the products alone. A block shorter than the kernel's width, or a coding
// level changed since, runs on gf::DotProduct with the same coefficients; every way gives the
// same bytes.
//
// Storage is reserved once; Prepare and Run allocate nothing. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CodingLevel.h"
#include "GfKernels.h"

namespace fennor::gf {

class DotPlan {
public:
    // Room for matrices of up to maxOut x maxSrc; false when memory is exhausted.
    bool Reserve(int maxSrc, int maxOut);
    // Row o of the matrix is coefficients[o][0 .. nsrc); nsrc and nout within the reserved room.
    void Prepare(int nsrc, int nout, const uint8_t* const* coefficients);
    // out[o][0 .. len) = XOR over s of coefficient[o][s] * src[s][0 .. len).
    void Run(size_t len, const uint8_t* const* src, uint8_t* const* out);

    int SourceCount() const { return m_nsrc; }
    int OutputCount() const { return m_nout; }

private:
    void Expand();

    int m_maxSrc = 0;
    int m_maxOut = 0;
    int m_nsrc = 0;
    int m_nout = 0;
    CodingLevel m_level = CodingLevel::kColumn;  // the level the words were expanded for
    const PreparedKernel* m_kernel = nullptr;    // its widest kernel, if it has one
    PreparedGroupFn m_pass = nullptr;            // the kernel's pass when one takes every output
    std::unique_ptr<uint8_t[]> m_matrix;         // nout rows of nsrc coefficients
    std::unique_ptr<const uint8_t*[]> m_rows;    // the rows of m_matrix
    std::unique_ptr<uint64_t[]> m_words;         // the kernel's form of m_matrix
};

}  // namespace fennor::gf
