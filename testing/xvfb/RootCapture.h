// What an X server shows: pixels read from the root window (so the composed screen, not a widget's own
// rendering) and top-level windows found by title with their place on the screen. Qt-free; tests wrap
// the pixels as they like.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumavo::doubles {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A window found on the screen: its X id, its place in root coordinates and the process that
// owns it (_NET_WM_PID; 0 when the window does not say).
struct ScreenWindow {
    uint32_t id = 0;
    ScreenRect rect;
    long pid = 0;
};

// A rectangle of the screen as 0xRRGGBB values, row by row.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class XScreen {
public:
    // Connects to `display` (":N"); Connected() is false when that failed.
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool Connected() const { return m_connection != nullptr; }
    ScreenRect Root() const;

    // The root window's pixels in `area` (clipped to the screen); nullopt when the server refused.
    std::optional<ScreenImage> Capture(const ScreenRect& area) const;
    // Every viewable window whose WM_NAME or _NET_WM_NAME (UTF-8) is `title`, at any depth below the root
    // (window managers reparent), with its place in root coordinates; topmost last.
    std::vector<ScreenRect> FindWindows(const std::string& title) const;
    // The same windows with their ids and owning processes.
    std::vector<ScreenWindow> FindWindowsWithIds(const std::string& title) const;
    // Moves a window to (x, y) of its parent, as a user dragging it would (without a window
    // manager the server places it at once); false when the server refused.
    bool Move(uint32_t window, int x, int y) const;
    // The place of a window found by its X id, in root coordinates.
    std::optional<ScreenRect> Geometry(uint32_t window) const;
    // Whether the window and all its ancestors are mapped: a window manager maps a new window (in
    // its frame) only once it has managed, placed and stacked it.
    bool Viewable(uint32_t window) const;

private:
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
};

// Writes `image` as a binary PPM (for looking at a failure); false when the file cannot be written.
bool WritePpm(const ScreenImage& image, const std::string& path);

}  // namespace lumavo::doubles
