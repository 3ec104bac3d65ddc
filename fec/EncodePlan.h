// BlockCode::Encode for one stream: the parity rows of the last block shape (data rows, first
// parity row, parity rows) are kept prepared on the kernel, so that blocks of the same shape, the
// usual case, go straight to the products. The column level still encodes with the codec.
//
// One thread at a time; the code must outlive the plan. Allocates only in Create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BlockCode.h"
#include "GfDotPlan.h"

namespace fennor {

class EncodePlan {
public:
    // Null when memory is exhausted.
    static std::unique_ptr<EncodePlan> Create(const BlockCode& code);

    EncodePlan(const EncodePlan&) = delete;
    EncodePlan& operator=(const EncodePlan&) = delete;

    // As BlockCode::Encode.
    void Encode(size_t len, int nrows, const uint8_t* const* rows, int firstParity, int nout,
                uint8_t* const* outs);

private:
    explicit EncodePlan(const BlockCode& code) : m_code(code) {}

    const BlockCode& m_code;
    gf::DotPlan m_plan;
    int m_firstParity = -1;  // of the prepared shape; -1 before the first
};

}  // namespace fennor
