// A systematic Reed-Solomon code applied column by column to a block of equal-length rows: byte j
// of parity row q is parity symbol q of column j, the column being byte j of every data row (zero
// for the rows after the ones given). The code is linear, so it is held as its parity matrix, found
// once by encoding the unit columns with the codec, together with the split tables of every
// coefficient.
//
// Immutable after creation; any number of threads may encode with it at once. It does not own the
// codec, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "RsCodec.h"

namespace fennor {

class BlockCode {
public:
    // Null when memory is exhausted or the codec has no data symbols.
    static std::unique_ptr<BlockCode> Create(const rs_codec* codec);

    BlockCode(const BlockCode&) = delete;
    BlockCode& operator=(const BlockCode&) = delete;

    const rs_codec* Codec() const { return m_codec; }
    int DataCount() const { return m_dataCount; }      // K, data symbols of a column
    int ParityCount() const { return m_parityCount; }  // M, parity symbols of a column
    // The K weights of the data symbols in parity symbol q.
    const uint8_t* Row(int q) const { return &m_coefficients[q * m_dataCount]; }
    uint8_t Coefficient(int q, int i) const { return Row(q)[i]; }

    // outs[p] (len bytes each) = parity row firstParity + p of the data rows[0 .. nrows), nrows <=
    // K.
    void Encode(size_t len, int nrows, const uint8_t* const* rows, int firstParity, int nout,
                uint8_t* const* outs) const;

private:
    BlockCode(const rs_codec* codec, int dataCount, int parityCount);
    void EncodeColumns(size_t len, int nrows, const uint8_t* const* rows, int firstParity, int nout,
                       uint8_t* const* outs) const;

    const rs_codec* m_codec;
    int m_dataCount;
    int m_parityCount;
    std::unique_ptr<uint8_t[]> m_coefficients;  // M x K
};

}  // namespace fennor
