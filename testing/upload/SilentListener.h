// A TCP listener on 127.0.0.1 (port chosen by the system) that never accepts: connections
// complete in the kernel's backlog and then hear nothing, as from a server that hangs. No thread.
#pragma once

#include <cstdint>

namespace lumavo::doubles {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace lumavo::doubles
