/*
 * Sends fake pointer, button and key input through XTest over a connection of its own, and asks
 * the server about grabs, focus and windows. Press and Release act wherever the pointer is, so
 * Click moves it first. Key looks its keysym up in the server's keyboard map before it sends
 * anything. The sending methods finish with Sync, so the server has processed their requests when
 * they return, though the receiving client may not have handled the events yet. Without a
 * connection, calls send nothing and give 0 or false.
 */
#include "testing/xvfb/XInput.h"

#include "testing/xvfb/XConnect.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace lumavo::doubles {
namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> OwnReply(T* reply) {
    return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

}  // namespace

XInput::XInput(const std::string& display) {
    const XConnection x = XConnect(display);
    if (!x.connection) return;
    xcb_connection_t* c = x.connection;
    // A null reply means XTest cannot be used. m_connection is set only after this check, so the
    // other methods test nothing else.
    auto version = OwnReply(xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    if (!version) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = x.screen->root;
}

XInput::~XInput() {
    if (m_connection) xcb_disconnect(m_connection);
}

void XInput::MoveTo(int x, int y) {
    if (!m_connection) return;
    // Detail 0 makes the position absolute on m_root; the protocol carries coordinates as signed
    // 16-bit values.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    Sync();
}

void XInput::Press(int button) {
    if (!m_connection) return;
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, static_cast<uint8_t>(button), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
}

void XInput::Release(int button) {
    if (!m_connection) return;
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
}

void XInput::Click(int x, int y, int button) {
    MoveTo(x, y);
    Press(button);
    Release(button);
}

bool XInput::Key(uint32_t keysym) {
    const KeyPlace key = Keycode(keysym);
    if (key.code == 0) return false;
    const uint8_t shift = key.shifted ? Keycode(kKeyShiftLeft).code : 0;
    if (key.shifted && shift == 0) return false;
    // Shift has to go down before the key and up after it: with 'A' on the shifted level of the
    // 'a' key, the server sees Shift down, key down, key up, Shift up.
    if (shift) xcb_test_fake_input(m_connection, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (shift) xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
    return true;
}

void XInput::MoveWindow(uint32_t window, int x, int y) {
    if (!m_connection) return;
    // The values must follow the order of the mask bits, X before Y; a negative position keeps its
    // bit pattern in the cast.
    const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    Sync();
}

// Finds out by trying to grab the pointer itself: a refusal tells of another client's grab. A
// missing reply or another status counts as not grabbed.
bool XInput::PointerGrabbed() {
    if (!m_connection) return false;
    auto reply = OwnReply(xcb_grab_pointer_reply(
        m_connection,
        xcb_grab_pointer(m_connection, 0, m_root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    // Frozen: a client's synchronous grab holds the pointer's events back until it lets them through.
    const bool grabbed = reply && (reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ||
                                   reply->status == XCB_GRAB_STATUS_FROZEN);
    // The attempt got the grab, so it must give it up at once or it would keep pointer events from
    // other clients.
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    Sync();
    return grabbed;
}

// The server handles one client's requests in order, so this reply comes after the earlier ones
// were processed; its content does not matter.
void XInput::Sync() {
    if (!m_connection) return;
    auto reply = OwnReply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

uint32_t XInput::InputFocus() {
    if (!m_connection) return 0;
    auto reply = OwnReply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply ? reply->focus : 0;
}

// Goes down one level per round trip, from the root to the child holding the pointer, until a
// window has no such child. If a query fails, the last window reached is returned.
uint32_t XInput::WindowUnderPointer() {
    uint32_t window = m_root;
    while (m_connection) {
        auto reply = OwnReply(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr));
        if (!reply || reply->child == XCB_NONE) break;
        window = reply->child;
    }
    return window;
}

uint32_t XInput::Atom(const std::string& name) {
    if (!m_connection) return 0;
    auto reply = OwnReply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : 0;
}

uint8_t XInput::ExtensionOpcode(const std::string& name) {
    if (!m_connection) return 0;
    auto reply = OwnReply(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    return reply && reply->present ? reply->major_opcode : 0;
}

void XInput::SendToRoot(uint32_t type, uint32_t first, uint32_t second) {
    if (!m_connection) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_root;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    Sync();
}

XInput::KeyPlace XInput::Keycode(uint32_t keysym) const {
    if (!m_connection) return {};
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    auto map = OwnReply(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, static_cast<uint8_t>(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0) return {};
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // The plain level first: a keysym on two keys is typed without Shift where it can be.
    for (int level = 0; level < 2; ++level) {
        // The map is a flat array with keysyms_per_keycode entries per key. With first 8 and 7
        // entries per key, index 211 is level 1 of key 8 + 211 / 7 = 38, so {38, true} is
        // returned.
        for (int i = level; i < total; i += map->keysyms_per_keycode) {
            if (syms[i] == keysym) return {static_cast<uint8_t>(first + i / map->keysyms_per_keycode), level == 1};
        }
    }
    return {};
}

}  // namespace lumavo::doubles
