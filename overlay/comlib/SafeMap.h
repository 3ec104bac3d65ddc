// comLib::SafeMap: ordered key-value map whose every operation runs under one lock.
#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "comlib/Mutex.h"
#include "comlib/ScopedLock.h"

namespace comLib {

// Keys are unique and visited in ascending order. Values are held by value; pointer values are not
// owned. Any thread may call any operation. The callables of erase_if and for_each run with the
// map's lock held: they may call this map again on the same thread (the lock is recursive), but
// must not wait for another thread that uses it.
template <typename K, typename V>
class SafeMap {
public:
    SafeMap() = default;
    SafeMap(const SafeMap&) = delete;
    SafeMap& operator=(const SafeMap&) = delete;

    // True with the value copied to out when key is present; out untouched otherwise.
    bool find(const K& key, V& out) const {
        ScopedLock lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return false;
        out = it->second;
        return true;
    }

    bool contains(const K& key) const {
        ScopedLock lock(m_mutex);
        return m_entries.count(key) != 0;
    }

    // True when key was new; an existing key keeps its value and the call returns false.
    bool insert(const K& key, V value) {
        ScopedLock lock(m_mutex);
        return m_entries.emplace(key, std::move(value)).second;
    }

    // True when an entry was removed.
    bool erase(const K& key) {
        ScopedLock lock(m_mutex);
        return m_entries.erase(key) != 0;
    }

    // Moves the value to out and removes the entry in one step; false when absent.
    bool take(const K& key, V& out) {
        ScopedLock lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return false;
        out = std::move(it->second);
        m_entries.erase(it);
        return true;
    }

    std::size_t size() const {
        ScopedLock lock(m_mutex);
        return m_entries.size();
    }

    void clear() {
        ScopedLock lock(m_mutex);
        m_entries.clear();
    }

    // Calls pred(value) for each entry in key order and removes the entries for which it is true.
    template <typename Pred>
    void erase_if(Pred pred) {
        ScopedLock lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (pred(it->second))
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

    // Calls fn(key, value&) for each entry in key order.
    template <typename Fn>
    void for_each(Fn fn) {
        ScopedLock lock(m_mutex);
        for (auto& [key, value] : m_entries) fn(key, value);
    }

private:
    mutable Mutex m_mutex;     // taken by every operation
    std::map<K, V> m_entries;  // ascending keys
};

}  // namespace comLib
