// A window manager on a test display, started as a child of the test: "openbox" (a plain one that
// frames, places and moves windows), "xcompmgr" (a compositing manager: windows are drawn
// off-screen and composed onto the root) or "trayer" (a tray host: a panel that holds tray icons).
// Ready() is true once the program has taken its role on the display (the EWMH check window, the
// compositing or the tray selection) and a window manager maps new windows; the destructor ends it.
#pragma once

#include <memory>
#include <string>

namespace lumavo::doubles {

class ChildProcess;

class XWindowManager {
public:
    XWindowManager(const std::string& display, const std::string& program);
    ~XWindowManager();
    XWindowManager(const XWindowManager&) = delete;
    XWindowManager& operator=(const XWindowManager&) = delete;

    bool Ready() const { return m_ready; }

private:
    std::unique_ptr<ChildProcess> m_process;
    bool m_ready = false;
};

}  // namespace lumavo::doubles
