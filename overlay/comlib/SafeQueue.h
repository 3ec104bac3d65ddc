// comLib::SafeQueue: bounded FIFO between threads that drops its oldest element when full.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace comLib {

// Any number of threads may push and pop at once. Producers never wait for room: a push into a
// full queue drops the oldest element. The dropped element goes to the disposer given at
// construction (outside the queue's lock), or, without a disposer, back to the pusher as push's
// result. Consumers wait with a time-out (monotonic clock) without blocking producers.
// Elements are held by value; pointer elements are not owned (clear and the destructor do not
// dispose of them: owners drain the queue first).
template <typename T>
class SafeQueue {
public:
    static constexpr std::uint32_t kMaxCapacity = 4096000;
    using Disposer = std::function<void(T&&)>;

    // capacity is clamped to 1..kMaxCapacity.
    explicit SafeQueue(std::uint32_t capacity, Disposer disposer = nullptr)
        : m_capacity(capacity < 1 ? 1 : (capacity > kMaxCapacity ? kMaxCapacity : capacity)),
          m_disposer(std::move(disposer)) {}
    SafeQueue(const SafeQueue&) = delete;
    SafeQueue& operator=(const SafeQueue&) = delete;

    // Appends element. When the queue was full, its oldest element is removed first; that element
    // is returned when the queue has no disposer (else it was disposed of and nothing returns).
    std::optional<T> push(T element) {
        std::optional<T> dropped;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_items.size() >= m_capacity) {
                dropped.emplace(std::move(m_items.front()));
                m_items.pop_front();
            }
            m_items.push_back(std::move(element));
        }
        m_cond.notify_one();
        if (dropped && m_disposer) {
            m_disposer(std::move(*dropped));
            dropped.reset();
        }
        return dropped;
    }

    // Waits up to timeout_ms (0 or less: no wait) for an element; true with the oldest element
    // moved to out, false on time-out with out untouched.
    bool pop(T& out, int timeout_ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_items.empty() && timeout_ms > 0) {
            m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this] { return !m_items.empty(); });
        }
        return take_locked(out);
    }

    // Waits without limit for an element; true with the oldest element moved to out.
    bool pop_wait(T& out) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait(lock, [this] { return !m_items.empty(); });
        return take_locked(out);
    }

    // Removes every element.
    void clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_items.clear();
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_items.size();
    }

private:
    bool take_locked(T& out) {
        if (m_items.empty()) return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

    const std::uint32_t m_capacity;
    const Disposer m_disposer;
    mutable std::mutex m_lock;  // guards m_items
    std::condition_variable m_cond;
    std::deque<T> m_items;  // oldest at the front
};

}  // namespace comLib
