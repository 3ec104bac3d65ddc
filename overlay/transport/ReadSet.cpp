/*
 * Keeps handles packed at the front of a pollfd array, so the first m_count entries can go
 * straight to poll; lookups scan them linearly.
 */
#include "transport/ReadSet.h"

namespace VYNFramework {

bool ReadSet::add(int fd) {
    if (fd < 0 || m_count >= kMaxHandles || contains(fd)) return false;
    m_fds[m_count].fd = fd;
    m_fds[m_count].events = POLLIN;
    m_fds[m_count].revents = 0;
    ++m_count;
    return true;
}

bool ReadSet::contains(int fd) const {
    return find(fd) != nullptr;
}

bool ReadSet::is_marked(int fd) const {
    const pollfd* entry = find(fd);
    // Errors and hang-ups count as readable, since poll reports them unasked and a read is what
    // collects them.
    return entry != nullptr && (entry->revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

void ReadSet::clear_marks() {
    for (int i = 0; i < m_count; ++i) m_fds[i].revents = 0;
}

const pollfd* ReadSet::find(int fd) const {
    for (int i = 0; i < m_count; ++i) {
        if (m_fds[i].fd == fd) return &m_fds[i];
    }
    return nullptr;
}

}  // namespace VYNFramework
