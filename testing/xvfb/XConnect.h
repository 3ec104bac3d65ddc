// One connection to an X display and the screen it names.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace lumavo::doubles {

struct XConnection {
    xcb_connection_t* connection = nullptr;  // owned by the caller; null when the display was not reached
    xcb_screen_t* screen = nullptr;          // the display's default screen
};

// Connects to `display` and finds its default screen; nothing is left open when that fails.
XConnection XConnect(const std::string& display);

}  // namespace lumavo::doubles
