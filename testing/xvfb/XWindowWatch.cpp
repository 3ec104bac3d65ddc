/*
 * Keeps a record of maps, unmaps and reparentings among the root's children, and answers questions
 * about single windows. Poll drains the event queue into m_changes and m_frames; Count polls first
 * and then searches both, so Maps and Unmaps are up to date when they return. Nothing is removed
 * from the record, so the counts are totals since the constructor. WmState and InFrontAt leave the
 * record alone and ask the server for the present state.
 */
#include "testing/xvfb/XWindowWatch.h"

#include "testing/xvfb/XConnect.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lumavo::doubles {
namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> OwnWatchReply(T* reply) {
    return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

}  // namespace

XWindowWatch::XWindowWatch(const std::string& display) {
    const XConnection x = XConnect(display);
    if (!x.connection) return;
    xcb_connection_t* c = x.connection;
    m_connection = c;
    m_root = x.screen->root;
    // Several clients may select this mask on the root, so the watch works beside a window
    // manager.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the watch has started once the constructor returns.
    auto error = OwnWatchReply(xcb_request_check(c, xcb_change_window_attributes_checked(c, m_root, XCB_CW_EVENT_MASK, &mask)));
    if (error) {
        xcb_disconnect(c);
        m_connection = nullptr;
    }
}

XWindowWatch::~XWindowWatch() {
    if (m_connection) xcb_disconnect(m_connection);
}

void XWindowWatch::Poll() {
    if (!m_connection) return;
    // A round trip: every event of what the server did before it has arrived.
    OwnWatchReply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (auto event = OwnWatchReply(xcb_poll_for_event(m_connection))) {
        // The top bit marks an event sent by a client with SendEvent; masking it brings synthetic
        // and real events to the same case.
        switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->event == m_root) m_changes.push_back({map->window, true});
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // Also the synthetic one a client sends to the root when it withdraws its window.
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
            if (unmap->event == m_root) m_changes.push_back({unmap->window, false});
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event.get());
            // A move back to the root names no frame. Earlier frames stay in the set, so their
            // changes still count for the window.
            if (reparent->parent != m_root) m_frames[reparent->window].insert(reparent->parent);
            break;
        }
        default:
            break;
        }
    }
}

// Frames match by id alone, so it does not matter whether a frame was mapped before or after it
// took the window. With m_frames[0x200] = {0x300} and changes {0x300, true}, {0x300, false},
// {0x500, true}, both Maps(0x200) and Unmaps(0x200) give 1.
int XWindowWatch::Count(uint32_t window, bool mapped) {
    Poll();
    const std::set<uint32_t>& frames = m_frames[window];
    int count = 0;
    for (const Change& change : m_changes) {
        count += change.mapped == mapped && (change.window == window || frames.count(change.window) > 0);
    }
    return count;
}

int XWindowWatch::Maps(uint32_t window) { return Count(window, true); }

int XWindowWatch::Unmaps(uint32_t window) { return Count(window, false); }

std::optional<uint32_t> XWindowWatch::WmState(uint32_t window) const {
    if (!m_connection) return std::nullopt;
    static constexpr char kName[] = "WM_STATE";
    // The 1 asks for an existing atom only: if WM_STATE was never interned, no window can carry
    // it.
    auto atom = OwnWatchReply(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    auto property = OwnWatchReply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom->atom, atom->atom, 0, 2), nullptr));
    // The length is in bytes, so 4 is the one 32-bit word read below; a property of another type
    // comes back with length 0.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4) return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
}

// Climbs parent by parent until the next one would be the root. If a query fails, the last window
// reached is returned. It needs a connection, which InFrontAt checks before calling.
uint32_t XWindowWatch::TopLevelOf(uint32_t window) const {
    for (uint32_t current = window;;) {
        auto tree = OwnWatchReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr));
        if (!tree || tree->parent == m_root || tree->parent == XCB_NONE) return current;
        current = tree->parent;
    }
}

bool XWindowWatch::InFrontAt(uint32_t window, int x, int y) const {
    if (!m_connection) return false;
    auto tree = OwnWatchReply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Children come bottom first: the first one from the top that shows at the point.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        auto attributes = OwnWatchReply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        // A child may have been destroyed since the tree was read, which gives a null reply;
        // input-only windows show nothing and cannot cover the point.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        auto geometry = OwnWatchReply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr));
        if (!geometry) continue;
        // The position is the outer corner but the size leaves out the border. At x 10 with width
        // 100 and border 2, the window covers columns 10 to 113.
        const int width = geometry->width + 2 * geometry->border_width;
        const int height = geometry->height + 2 * geometry->border_width;
        if (x < geometry->x || y < geometry->y || x >= geometry->x + width || y >= geometry->y + height) continue;
        // The topmost window covering the point settles the answer, as those below it are hidden
        // there.
        return children[i] == TopLevelOf(window);
    }
    return false;
}

}  // namespace lumavo::doubles
