/*
 * Computes parity rows from kernel tables kept between calls, so that a run of blocks of the same
 * shape prepares them once. Encode may replace the kept tables, so concurrent calls on one object
 * would disturb each other.
 */
#include "EncodePlan.h"

#include <new>

#include "CodingLevel.h"

namespace fennor {

namespace {
constexpr int kPlanMaxParity = 256;
}

std::unique_ptr<EncodePlan> EncodePlan::Create(const BlockCode& code) {
    std::unique_ptr<EncodePlan> plan(new (std::nothrow) EncodePlan(code));
    // Reserves for the largest shape, all data rows by all parity rows, since Encode has no way to
    // report a failure.
    if (!plan || !plan->m_plan.Reserve(code.DataCount(), code.ParityCount())) return nullptr;
    return plan;
}

void EncodePlan::Encode(size_t len, int nrows, const uint8_t* const* rows, int firstParity,
                        int nout, uint8_t* const* outs) {
    if (ActiveCodingLevel() == CodingLevel::kColumn) {
        m_code.Encode(len, nrows, rows, firstParity, nout, outs);
        return;
    }
    // The code never changes, so these three numbers fix the coefficients. Going from parity rows
    // 0 and 1 to 2 and 3 keeps both counts but still needs new tables.
    if (firstParity != m_firstParity || nrows != m_plan.SourceCount() ||
        nout != m_plan.OutputCount()) {
        const uint8_t* coefficients[kPlanMaxParity];
        for (int p = 0; p < nout; ++p) coefficients[p] = m_code.Row(firstParity + p);
        m_plan.Prepare(nrows, nout, coefficients);
        m_firstParity = firstParity;
    }
    m_plan.Run(len, rows, outs);
}

}  // namespace fennor
