/*
 * Queries an X server over a connection of its own, which the constructor opens and the destructor
 * closes. Window lookups walk the server's window tree and hand each match to the same geometry
 * query callers use, so rectangles are in root coordinates, as a capture expects. Each request
 * waits for the server's answer, and a missing connection or failed reply comes back as an empty
 * result or false. Captured pixels are packed as 0xRRGGBB, the layout the PPM writer unpacks.
 */
#include "testing/xvfb/RootCapture.h"

#include "testing/xvfb/XConnect.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace lumavo::doubles {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb hands over replies allocated with malloc, so they must go to free, not delete. A null reply
// stays null, and the callers test for it.
template <typename T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// The 1 asks only for an atom that already exists: a name no client has interned gives
// XCB_ATOM_NONE and adds nothing to the server.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    auto reply = Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Reads at most 1024 four-byte units, so text beyond 4096 bytes is cut off. A property that is
// absent has format 0 and reads as empty.
std::string ReadText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace

XScreen::XScreen(const std::string& display) {
    const XConnection x = XConnect(display);
    if (!x.connection) return;
    m_connection = x.connection;
    m_root = x.screen->root;
    m_width = x.screen->width_in_pixels;
    m_height = x.screen->height_in_pixels;
    m_depth = x.screen->root_depth;
}

XScreen::~XScreen() {
    if (m_connection) xcb_disconnect(m_connection);
}

ScreenRect XScreen::Root() const { return {0, 0, m_width, m_height}; }

std::optional<ScreenImage> XScreen::Capture(const ScreenRect& area) const {
    if (!m_connection) return std::nullopt;
    // The X server refuses an image request that reaches outside the root window, so the area is
    // clipped first. With x = -10 and width = 50, x0 is 0 and x1 is 40: the image is 40 wide and
    // starts at the screen's edge, not at the requested x.
    const int x0 = std::clamp(area.x, 0, m_width);
    const int y0 = std::clamp(area.y, 0, m_height);
    const int x1 = std::clamp(area.x + area.width, 0, m_width);
    const int y1 = std::clamp(area.y + area.height, 0, m_height);
    if (x1 <= x0 || y1 <= y0 || (m_depth != 24 && m_depth != 32)) return std::nullopt;
    ScreenImage image;
    image.width = x1 - x0;
    image.height = y1 - y0;
    auto reply = Own(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(x0),
                      static_cast<int16_t>(y0), static_cast<uint16_t>(image.width),
                      static_cast<uint16_t>(image.height), ~0u),
        nullptr));
    if (!reply) return std::nullopt;
    // Depth 24 and 32 arrive as 32 bits a pixel, little-endian BGRX, rows without padding.
    const int length = xcb_get_image_data_length(reply.get());
    // Guards the loop below, which reads four bytes for each pixel: a 40 by 10 image needs 1600.
    if (length < image.width * image.height * 4) return std::nullopt;
    const uint8_t* data = xcb_get_image_data(reply.get());
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* p = data + i * 4;
        // Bytes 30 20 10 00 (hex) become 0x102030; the fourth byte is dropped.
        image.pixels[i] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    return image;
}

std::optional<ScreenRect> XScreen::Geometry(uint32_t window) const {
    if (!m_connection) return std::nullopt;
    auto geometry = Own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry) return std::nullopt;
    // A window's own x and y are relative to its parent, which may be a window manager's frame, so
    // its origin is translated to the root instead. The window can vanish between the two
    // requests, hence the second check.
    auto place = Own(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!place) return std::nullopt;
    return ScreenRect{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

// Viewable means that the window and all its ancestors are mapped; a mapped window inside an
// unmapped one gives false.
bool XScreen::Viewable(uint32_t window) const {
    if (!m_connection) return false;
    auto attributes = Own(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<ScreenRect> XScreen::FindWindows(const std::string& title) const {
    std::vector<ScreenRect> found;
    for (const ScreenWindow& window : FindWindowsWithIds(title)) found.push_back(window.rect);
    return found;
}

// A parent comes before its descendants and siblings run bottom to top, so of two matching
// siblings the later one is stacked higher. WM_NAME counts only where _NET_WM_NAME is empty.
std::vector<ScreenWindow> XScreen::FindWindowsWithIds(const std::string& title) const {
    std::vector<ScreenWindow> found;
    if (!m_connection) return found;
    const xcb_atom_t net_name = InternAtom(m_connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = InternAtom(m_connection, "UTF8_STRING");
    const xcb_atom_t net_pid = InternAtom(m_connection, "_NET_WM_PID");
    // Gives 0 where the window carries no usable process id.
    auto pid_of = [&](xcb_window_t w) -> long {
        if (net_pid == XCB_ATOM_NONE) return 0;
        auto reply = Own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, w, net_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
        return static_cast<long>(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
    };
    std::function<void(xcb_window_t)> walk = [&](xcb_window_t parent) {
        auto tree = Own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
        if (!tree) return;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {  // bottom to top
            const xcb_window_t w = children[i];
            auto attributes = Own(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, w), nullptr));
            // Skipping the whole subtree loses nothing, as no descendant of an unviewable window
            // is viewable.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const std::string name = ReadText(m_connection, w, net_name, utf8);
            if (name == title || (name.empty() && ReadText(m_connection, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title)) {
                if (auto rect = Geometry(w)) found.push_back({w, *rect, pid_of(w)});
            }
            // Goes on below a match too, so nested windows with the same title are each listed.
            walk(w);
        }
    };
    walk(m_root);
    return found;
}

bool XScreen::Move(uint32_t window, int x, int y) const {
    if (!m_connection) return false;
    const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_void_cookie_t cookie = xcb_configure_window_checked(
        m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // Waits for the server's verdict, so an unknown window id shows up here as an error. Success
    // means the request was accepted; a window manager that redirects it still decides the final
    // place.
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    const bool moved = error == nullptr;
    std::free(error);
    return moved;
}

bool WritePpm(const ScreenImage& image, const std::string& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    std::fprintf(f.get(), "P6\n%d %d\n255\n", image.width, image.height);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.Pixel(x, y);
            // PPM wants red, green, blue in that order: 0x102030 is written as 10 20 30 (hex).
            row[x * 3] = static_cast<uint8_t>(p >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(p);
        }
        if (std::fwrite(row.data(), 1, row.size(), f.get()) != row.size()) return false;
    }
    return true;
}

}  // namespace lumavo::doubles
