#include "transaction/TransactionFactory.h"

#include <array>
#include <atomic>

#include "transaction/RemoteKeepAlive.h"

namespace VYNFramework {
namespace {

using Maker = TransactionFactory::Maker;

// The kinds built so far; the others are added with their transactions.
struct MakerTable {
    std::array<std::atomic<Maker>, kTransactionTypeCount> makers;

    MakerTable() {
        for (auto& maker : makers) maker.store(nullptr);
        makers[REMOTE_KEEP_ALIVE].store(&TransactionFactory::make_kind<Remote_Keep_Alive>);
    }
};

std::array<std::atomic<Maker>, kTransactionTypeCount>& makers() {
    static MakerTable table;
    return table.makers;
}

}  // namespace

Transaction* TransactionFactory::make(int32_t type) {
    if (type < 0 || type >= kTransactionTypeCount) return nullptr;
    const Maker maker = makers()[static_cast<size_t>(type)].load(std::memory_order_acquire);
    return maker ? maker() : nullptr;
}

TransactionFactory::Maker TransactionFactory::set_maker(int32_t type, Maker maker) {
    if (type < 0 || type >= kTransactionTypeCount) return nullptr;
    return makers()[static_cast<size_t>(type)].exchange(maker, std::memory_order_acq_rel);
}

}  // namespace VYNFramework
