/*
 * Chooses each item with probability needed over left, using one generator per thread.
 */
#include "protocol/ResourcePicker.h"

#include <random>

namespace VYNFramework {
namespace {

std::mt19937_64& generator() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace

bool ResourcePicker::take() {
    if (m_left == 0) return false;
    bool chosen = false;
    if (m_needed == m_left) {
        chosen = true;
    } else if (m_needed > 0) {
        std::uniform_int_distribution<size_t> draw(0, m_left - 1);
        // With 2 needed of 5 left, draws 0 and 1 out of 0..4 choose.
        chosen = draw(generator()) < m_needed;
    }
    --m_left;
    if (chosen) --m_needed;
    return chosen;
}

}  // namespace VYNFramework
