// An X server for tests: Xvfb on a display it picks itself (-displayfd), no TCP. The destructor
// ends it (SIGTERM, then SIGKILL) and reaps it.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumavo::doubles {

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of `width` x `height` x 24; Running() is false when it failed.
    XvfbDisplay(int width = 1024, int height = 768);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Running() const { return m_pid > 0 && !m_display.empty(); }
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace lumavo::doubles
