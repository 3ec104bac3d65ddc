// TransactionFactory: makes a transaction kind from its type code.
#pragma once

#include <cstdint>

#include "transaction/TransactionType.h"

namespace VYNFramework {

class Transaction;

// One maker per type code 0..18; a code whose kind is not built has none. Makers are read from
// any thread; replacing one (set_maker) is for start-up and tests.
class TransactionFactory {
public:
    using Maker = Transaction* (*)();

    // A new transaction of `type` with its default parameter, or null. The type code is not set.
    static Transaction* make(int32_t type);
    // Replaces the maker of `type` (0..18; null removes it) and returns the previous one.
    static Maker set_maker(int32_t type, Maker maker);

    template <class Kind>
    static Transaction* make_kind() {
        return new Kind();
    }
};

}  // namespace VYNFramework
