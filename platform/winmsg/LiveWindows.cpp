#include "platform/winmsg/LiveWindows.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace lumavo::winmsg::LiveWindows {
namespace {

// The same layout in every binary of the process (one source).
struct Table {
    std::mutex mutex;
    std::unordered_set<uintptr_t> windows;
};

Table& Local() { return *static_cast<Table*>(LocalTable()); }

// The lent table once found; this binary's own table serves until then.
std::atomic<Table*> g_lent{nullptr};

// Looks for the lender; once it is found, the handles made here so far move into its table.
Table* FindLender() {
    using Lender = void* (*)();
    auto lend = reinterpret_cast<Lender>(dlsym(RTLD_DEFAULT, kLiveWindowsLender));
    if (lend == nullptr) {
        static std::once_flag told;
        std::call_once(told, [] {
            std::fprintf(stderr, "live windows: no %s in the process yet; this binary keeps its own handles "
                                 "until it is loaded\n", kLiveWindowsLender);
        });
        return nullptr;
    }
    Table* lent = static_cast<Table*>(lend());
    Table& local = Local();
    if (lent == &local) {
        g_lent.store(lent, std::memory_order_release);
        return lent;
    }
    // Set under the local lock: a use of the local table either ends before the move or sees the
    // lent table after it (WithTable).
    std::scoped_lock lock(local.mutex, lent->mutex);
    if (Table* found = g_lent.load(std::memory_order_acquire)) return found;
    lent->windows.merge(local.windows);
    local.windows.clear();
    g_lent.store(lent, std::memory_order_release);
    return lent;
}

// Runs use(table) on the process's table under its lock.
template <typename Use>
auto WithTable(Use use) {
    for (;;) {
        Table* lent = g_lent.load(std::memory_order_acquire);
        if (lent == nullptr) lent = FindLender();
        Table& table = lent != nullptr ? *lent : Local();
        std::lock_guard lock(table.mutex);
        if (lent == nullptr && g_lent.load(std::memory_order_acquire) != nullptr) continue;  // moved meanwhile
        return use(table);
    }
}

}  // namespace

void* LocalTable() {
    static Table* table = new Table();  // handles may be released until the process ends
    return table;
}

void Add(IWindow* window) {
    WithTable([window](Table& table) { table.windows.insert(reinterpret_cast<uintptr_t>(window)); });
}

bool Drop(IWindow* window, std::atomic<int>& refs) {
    // Above 1 the count falls without the table; it reaches 0 only under the table's lock, so
    // that Hold never takes a reference of a handle on its way out.
    int count = refs.load(std::memory_order_relaxed);
    while (count > 1) {
        if (refs.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                       std::memory_order_relaxed))
            return false;
    }
    return WithTable([&](Table& table) {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
        table.windows.erase(reinterpret_cast<uintptr_t>(window));
        return true;
    });
}

bool Hold(uintptr_t value) {
    return WithTable([value](Table& table) {
        if (table.windows.count(value) == 0) return false;
        reinterpret_cast<IWindow*>(value)->AddRef();
        return true;
    });
}

}  // namespace lumavo::winmsg::LiveWindows
