/*
 * Maps handles to windows in one process-wide table behind a mutex. An entry is either a local
 * window with its port or a placeholder that carries just the class name of a window elsewhere;
 * Find and PortOf give null for a placeholder as for an unknown handle, and RemoteClass tells the
 * two apart. The lock covers the lookup alone: a returned window pointer is not kept alive,
 * whereas a port is returned as a shared owner.
 */
#include "platform/ui/WindowRegistry.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/ui/CWindowWnd.h"

namespace lumavo::ui::WindowRegistry {
namespace {

struct Entry {
    CWindowWnd* window;  // null for a window of another process
    std::shared_ptr<winmsg::WindowPort> port;
    std::string remoteClass;
};

struct Table {
    std::mutex mutex;
    std::map<uintptr_t, Entry> windows;
    // Starts at 1 so that no entry gets the null handle.
    uintptr_t next = 1;
};

Table& Windows() {
    static Table* table = new Table();  // used by posts until the process ends
    return *table;
}

}  // namespace

HWND Add(CWindowWnd* window, std::shared_ptr<winmsg::WindowPort> port) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    const uintptr_t id = table.next++;
    table.windows.emplace(id, Entry{window, std::move(port), {}});
    return reinterpret_cast<HWND>(id);
}

HWND AddRemote(const std::string& className) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    // Asking again for the same class returns the earlier handle until that one is removed.
    for (const auto& [id, entry] : table.windows) {
        if (!entry.window && entry.remoteClass == className) return reinterpret_cast<HWND>(id);
    }
    const uintptr_t id = table.next++;
    table.windows.emplace(id, Entry{nullptr, nullptr, className});
    return reinterpret_cast<HWND>(id);
}

std::string RemoteClass(HWND handle) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.windows.end() ? std::string() : it->second.remoteClass;
}

// Unknown handles are ignored. A thread that already fetched the port keeps it alive through its
// shared pointer.
void Remove(HWND handle) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    table.windows.erase(reinterpret_cast<uintptr_t>(handle));
}

std::shared_ptr<winmsg::WindowPort> PortOf(HWND handle) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.windows.end() ? nullptr : it->second.port;
}

CWindowWnd* Find(HWND handle) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.windows.end() ? nullptr : it->second.window;
}

CWindowWnd* FindByClass(const std::string& className) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    for (const auto& [id, entry] : table.windows) {
        // Runs with the table locked; the mutex is not recursive, so these window methods must not
        // call back into the registry.
        if (entry.window && entry.window->IsTopLevel() && className == entry.window->ClassName()) {
            return entry.window;
        }
    }
    return nullptr;
}

std::vector<HWND> OwnedBy(HWND owner) {
    Table& table = Windows();
    std::lock_guard lock(table.mutex);
    std::vector<HWND> owned;
    for (const auto& [id, entry] : table.windows) {
        // A null owner matches nothing; otherwise windows without an owner would be listed. The
        // map runs in handle order, hence oldest first.
        if (owner && entry.window && entry.window->Owner() == owner) owned.push_back(reinterpret_cast<HWND>(id));
    }
    return owned;
}

}  // namespace lumavo::ui::WindowRegistry
