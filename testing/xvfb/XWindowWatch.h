// What the X server does with top-level windows, as another client sees it: every map and unmap
// among the root's children from the watch's start on (a window manager's frames counted for the
// window they hold, and the withdrawal a client announces with a synthetic UnmapNotify), a window's
// WM_STATE, and which top-level window the server shows at a point. Qt-free.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumavo::doubles {

inline constexpr uint32_t kWmStateNormal = 1;
inline constexpr uint32_t kWmStateIconic = 3;

class XWindowWatch {
public:
    // Connects to `display` (":N") and watches the root's children from here on; Connected() is
    // false when that failed.
    explicit XWindowWatch(const std::string& display);
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    bool Connected() const { return m_connection != nullptr; }

    // Reads the events that arrived so far (the counts below read them too).
    void Poll();
    // Maps and unmaps of `window`, or of a frame that held it when it happened, since the start.
    int Maps(uint32_t window);
    int Unmaps(uint32_t window);

    // The window's WM_STATE (kWmStateNormal, kWmStateIconic); nullopt when it has none.
    std::optional<uint32_t> WmState(uint32_t window) const;
    // Whether `window` (or the frame holding it) is the topmost viewable child of the root that
    // covers the point (x, y) of the screen.
    bool InFrontAt(uint32_t window, int x, int y) const;

private:
    struct Change {
        uint32_t window;  // a child of the root (a frame or an unframed window)
        bool mapped;
    };
    // The root's child that holds `window` now (the window itself when it is one).
    uint32_t TopLevelOf(uint32_t window) const;
    int Count(uint32_t window, bool mapped);

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    std::vector<Change> m_changes;
    // Frames by the windows they held, as reparent events told.
    std::map<uint32_t, std::set<uint32_t>> m_frames;
};

}  // namespace lumavo::doubles
