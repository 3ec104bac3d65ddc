/*
 * Turns a Reed-Solomon codec into a parity matrix and computes parity rows with it. Create probes
 * the codec once; Encode then hands the wanted matrix rows to the GF kernels or, at the column
 * level, feeds the codec one column at a time.
 */
#include "BlockCode.h"

#include <new>

#include "CodingLevel.h"
#include "GfKernels.h"

namespace fennor {

namespace {
constexpr int kCodeMaxSymbols = 256;
}

BlockCode::BlockCode(const rs_codec* codec, int dataCount, int parityCount)
    : m_codec(codec), m_dataCount(dataCount), m_parityCount(parityCount) {}

std::unique_ptr<BlockCode> BlockCode::Create(const rs_codec* codec) {
    // A shortened code loses its pad from the data part: block_len 255, root_count 32 and pad 100
    // leave 123 data symbols.
    const int dataCount = codec->block_len - codec->root_count - codec->pad;
    const int parityCount = codec->root_count;
    if (dataCount < 1) return nullptr;
    std::unique_ptr<BlockCode> code(new (std::nothrow) BlockCode(codec, dataCount, parityCount));
    if (!code) return nullptr;
    const size_t entries = static_cast<size_t>(dataCount) * parityCount;
    code->m_coefficients.reset(new (std::nothrow) uint8_t[entries + 1]);
    if (!code->m_coefficients) return nullptr;

    uint8_t unit[kCodeMaxSymbols] = {};
    uint8_t parity[kCodeMaxSymbols];
    for (int i = 0; i < dataCount; ++i) {
        // By linearity, the parity of a column with a lone 1 at i is column i of the matrix. The 1
        // is taken out again so that the next column is a unit column too.
        unit[i] = 1;
        rs_codec_encode(codec, unit, parity);
        unit[i] = 0;
        for (int q = 0; q < parityCount; ++q) {
            // Stored row by row: with 4 data symbols, the weight of data symbol 1 in parity symbol
            // 2 is at 2 * 4 + 1 = 9.
            code->m_coefficients[static_cast<size_t>(q) * dataCount + i] = parity[q];
        }
    }
    return code;
}

void BlockCode::Encode(size_t len, int nrows, const uint8_t* const* rows, int firstParity, int nout,
                       uint8_t* const* outs) const {
    if (ActiveCodingLevel() == CodingLevel::kColumn) {
        EncodeColumns(len, nrows, rows, firstParity, nout, outs);
        return;
    }
    const uint8_t* coefficients[kCodeMaxSymbols];
    for (int p = 0; p < nout; ++p) coefficients[p] = Row(firstParity + p);
    gf::DotProduct(len, nrows, rows, nout, outs, coefficients);
}

void BlockCode::EncodeColumns(size_t len, int nrows, const uint8_t* const* rows, int firstParity,
                              int nout, uint8_t* const* outs) const {
    for (size_t j = 0; j < len; ++j) {
        // The zeros stand in for the data rows from nrows on. The parity goes right behind the K
        // data symbols in the same buffer.
        uint8_t column[kCodeMaxSymbols] = {};
        for (int i = 0; i < nrows; ++i) column[i] = rows[i][j];
        uint8_t* parity = column + m_dataCount;
        rs_codec_encode(m_codec, column, parity);
        // The codec computes all parity symbols of the column; just the requested window is copied
        // out.
        for (int p = 0; p < nout; ++p) outs[p][j] = parity[firstParity + p];
    }
}

}  // namespace fennor
