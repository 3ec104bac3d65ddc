// Replaces the transaction maker of one type while it lives; the maker it replaced comes back at
// its end, so that a test's probe never outlives the test.
#pragma once

#include <cstdint>

#include "transaction/TransactionFactory.h"

namespace enginetest {

class ScopedMaker {
public:
    ScopedMaker(int32_t type, VYNFramework::TransactionFactory::Maker maker)
        : m_type(type), m_previous(VYNFramework::TransactionFactory::set_maker(type, maker)) {}
    ~ScopedMaker() { VYNFramework::TransactionFactory::set_maker(m_type, m_previous); }
    ScopedMaker(const ScopedMaker&) = delete;
    ScopedMaker& operator=(const ScopedMaker&) = delete;

private:
    int32_t m_type;
    VYNFramework::TransactionFactory::Maker m_previous;
};

}  // namespace enginetest
