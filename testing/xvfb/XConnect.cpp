/*
 * Opens an xcb connection and steps through the server's screens to the one the display string
 * selects.
 */
#include "testing/xvfb/XConnect.h"

namespace lumavo::doubles {

XConnection XConnect(const std::string& display) {
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(c)) {
        // Even a failed xcb_connect returns an object that has to be freed.
        xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return {};
    }
    return {c, it.data};
}

}  // namespace lumavo::doubles
