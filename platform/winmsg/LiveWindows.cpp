#include "platform/winmsg/LiveWindows.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_set>

namespace lumavo::winmsg::LiveWindows {
namespace {

// The same layout in every binary of the process (one source).
struct Table {
    std::mutex mutex;
    std::unordered_set<uintptr_t> windows;
};

Table& Windows() {
    static Table* table = [] {
        using Lender = void* (*)();
        if (auto lend = reinterpret_cast<Lender>(dlsym(RTLD_DEFAULT, kLiveWindowsLender)))
            return static_cast<Table*>(lend());
        return static_cast<Table*>(LocalTable());
    }();
    return *table;
}

}  // namespace

void* LocalTable() {
    static Table* table = new Table();  // handles may be released until the process ends
    return table;
}

void Add(IWindow* window) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    table.windows.insert(reinterpret_cast<uintptr_t>(window));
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
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    table.windows.erase(reinterpret_cast<uintptr_t>(window));
    return true;
}

bool Hold(uintptr_t value) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    if (table.windows.count(value) == 0) return false;
    reinterpret_cast<IWindow*>(value)->AddRef();
    return true;
}

}  // namespace lumavo::winmsg::LiveWindows
