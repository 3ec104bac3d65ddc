// ReadSet: the handles one transport cycle waits on, at most 64, rebuilt every cycle.
#pragma once

#include <poll.h>

namespace VYNFramework {

// A fixed array of pollfd entries (no allocation). Built and read by the transport thread only.
class ReadSet {
public:
    static constexpr int kMaxHandles = 64;

    // Empties the set.
    void clear() { m_count = 0; }
    // Adds fd for reading; false for a negative handle, one already present or a full set.
    bool add(int fd);
    bool contains(int fd) const;
    // Whether the last wait reported fd readable (data, or an error the next read will return).
    bool is_marked(int fd) const;
    // Forgets every mark, so that a failed wait leaves nothing to dispatch.
    void clear_marks();

    int count() const { return m_count; }
    pollfd* entries() { return m_fds; }

private:
    const pollfd* find(int fd) const;

    pollfd m_fds[kMaxHandles];
    int m_count = 0;
};

}  // namespace VYNFramework
