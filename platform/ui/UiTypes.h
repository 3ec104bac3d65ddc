// The Win32-shaped types of the window kit. A window handle is an opaque number that is never
// reused, so a stale handle finds no window instead of another one.
#pragma once

#include <cstdint>

#include "platform/winmsg/Messages.h"

namespace lumavo::ui {

using winmsg::LPARAM;
using winmsg::LRESULT;
using winmsg::UINT;
using winmsg::WPARAM;
using namespace winmsg;  // the message numbers

struct HWND__;
using HWND = HWND__*;

struct POINT {
    long x = 0;
    long y = 0;
};

struct RECT {
    long left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// Creation styles the windows use.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t UI_WNDSTYLE_DIALOG = 0x96C80000;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

}  // namespace lumavo::ui
