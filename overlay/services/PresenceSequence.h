// PresenceSequence: the numbering of presence commands and heartbeats, one counter per user.
#pragma once

#include <cstdint>
#include <mutex>

namespace VYNFramework {

// Any thread. Numbers run from kBase + 1 up to kTop - 1; the number after that is kBase, and
// the count goes on upwards from it.
class PresenceSequence {
public:
    static constexpr uint32_t kBase = 0xfe000000u;
    static constexpr uint32_t kTop = 0xfeffffffu;

    uint32_t next() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = m_last + 1 == kTop ? kBase : m_last + 1;
        return m_last;
    }

private:
    std::mutex m_mutex;
    uint32_t m_last = kBase;  // guarded by m_mutex
};

}  // namespace VYNFramework
