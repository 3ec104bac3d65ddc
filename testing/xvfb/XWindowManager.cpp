#include "testing/xvfb/XWindowManager.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "testing/process/ChildProcess.h"

namespace lumavo::doubles {
namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> OwnWmReply(T* reply) {
    return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

xcb_atom_t AtomNamed(xcb_connection_t* c, const char* name) {
    auto reply = OwnWmReply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The selection a program owns once it has taken its role, or null for a window manager.
const char* RoleSelection(const std::string& program) {
    if (program == "xcompmgr") return "_NET_WM_CM_S0";
    if (program == "trayer") return "_NET_SYSTEM_TRAY_S0";
    return nullptr;
}

// Whether the manager has announced itself: a compositing manager owns _NET_WM_CM_S0, a tray host
// _NET_SYSTEM_TRAY_S0, a window manager sets _NET_SUPPORTING_WM_CHECK on the root.
bool Announced(xcb_connection_t* c, xcb_window_t root, const char* roleSelection) {
    if (roleSelection) {
        const xcb_atom_t selection = AtomNamed(c, roleSelection);
        auto owner = OwnWmReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        return owner && owner->owner != XCB_NONE;
    }
    const xcb_atom_t check = AtomNamed(c, "_NET_SUPPORTING_WM_CHECK");
    auto property = OwnWmReply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) == 4;
}

// Whether a window manager maps a new window: one that has just announced itself may still be
// setting up and lose a map request sent meanwhile. Maps a 1x1 window and waits until the manager
// has shown it, then destroys it.
bool MapsWindows(xcb_connection_t* c, xcb_window_t root, std::chrono::steady_clock::time_point deadline) {
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, probe);
    bool viewable = false;
    auto next_map = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!viewable && std::chrono::steady_clock::now() < deadline) {
        auto attributes = OwnWmReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr));
        viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (viewable) break;
        if (std::chrono::steady_clock::now() >= next_map) {  // a request lost: ask again
            xcb_unmap_window(c, probe);
            xcb_map_window(c, probe);
            next_map = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return viewable;
}

// The program's file in PATH; the name as it stands when none is found.
std::string InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return program;
}

}  // namespace

XWindowManager::XWindowManager(const std::string& display, const std::string& program) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    setenv("DISPLAY", display.c_str(), 1);
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{InPath(program)}, true);
    saved ? setenv("DISPLAY", previous.c_str(), 1) : unsetenv("DISPLAY");
    if (!m_process->Running()) return;

    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen_number);
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* role = RoleSelection(program);
        // The manager announces itself once it has set itself up; ask the server until it has.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(m_ready = Announced(c, root, role)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_ready && !role) m_ready = MapsWindows(c, root, deadline);
    }
    xcb_disconnect(c);
}

XWindowManager::~XWindowManager() = default;

}  // namespace lumavo::doubles
