/*
 * Keeps a private copy of a coefficient matrix together with its expansion for the active level's
 * widest kernel. Reserve must succeed before Prepare, which copies and expands; Run then chooses
 * for each block between the kernel's single pass, its general run and DotProduct on the plain
 * copy.
 */
#include "GfDotPlan.h"

#include <cstring>
#include <new>

namespace fennor::gf {

bool DotPlan::Reserve(int maxSrc, int maxOut) {
    const size_t entries = static_cast<size_t>(maxSrc) * maxOut + 1;
    m_matrix.reset(new (std::nothrow) uint8_t[entries]);
    m_rows.reset(new (std::nothrow) const uint8_t*[maxOut + 1]);
    m_words.reset(new (std::nothrow) uint64_t[entries]);
    if (!m_matrix || !m_rows || !m_words) return false;
    m_maxSrc = maxSrc;
    m_maxOut = maxOut;
    m_nsrc = 0;
    m_nout = 0;
    m_kernel = nullptr;
    m_pass = nullptr;
    return true;
}

void DotPlan::Prepare(int nsrc, int nout, const uint8_t* const* coefficients) {
    m_nsrc = nsrc;
    m_nout = nout;
    for (int o = 0; o < nout; ++o) {
        // Rows are packed at a stride of nsrc, not of the reserved maximum, and the caller's
        // coefficients are no longer needed after the copy.
        uint8_t* row = m_matrix.get() + static_cast<size_t>(o) * nsrc;
        if (nsrc > 0) std::memcpy(row, coefficients[o], nsrc);
        m_rows[o] = row;
    }
    Expand();
}

void DotPlan::Expand() {
    m_level = ActiveCodingLevel();
    m_kernel = WidestKernel(m_level);
    // Cleared first, since the level may have no kernel or the outputs may exceed one group.
    m_pass = nullptr;
    if (m_kernel == nullptr) return;
    m_kernel->prepare(m_nsrc, m_nout, m_rows.get(), m_words.get());
    if (m_nout >= 1 && m_nout <= m_kernel->group) m_pass = m_kernel->groups[m_nout - 1];
}

void DotPlan::Run(size_t len, const uint8_t* const* src, uint8_t* const* out) {
    if (m_nout <= 0 || len == 0) return;
    // The words suit only the kernel they were expanded for, so a changed level rebuilds them from
    // m_matrix.
    if (ActiveCodingLevel() != m_level) Expand();
    if (m_kernel != nullptr && len >= m_kernel->width) {
        if (m_pass != nullptr) return m_pass(len, m_nsrc, src, out, m_words.get());
        m_kernel->run(len, m_nsrc, src, m_nout, out, m_words.get());
    } else {
        DotProduct(len, m_nsrc, src, m_nout, out, m_rows.get());
    }
}

}  // namespace fennor::gf
