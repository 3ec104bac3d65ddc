// Messages between the client's windows: the main window's child events (3129, posted to
// "UIMainFrame" with the code in wParam) and the search window's invitation events (3130, posted to
// "UIFindFriendsFrame"; the main window's 3129 is in MainFrameWnd.h), and the private message of the account windows.
#pragma once

#include "client/frame/MainFrameWnd.h"

namespace veltro {

namespace ui = lumavo::ui;

inline constexpr ui::UINT WM_FINDFRIENDS_EVENT = ui::WM_USER + 2106;      // 3130
// Leave the account window and return to the login window.
inline constexpr ui::UINT WM_BACK_TO_LOGIN = 11024;

inline constexpr const char* kMainFrameClass = "UIMainFrame";
inline constexpr const char* kFindFriendsClass = "UIFindFriendsFrame";

enum ChildEvent : ui::WPARAM {
    CHILD_ABOUT_CLOSED = 1001,
    CHILD_RECHARGE_CLOSED = 1002,
    CHILD_PROMOTION_CLOSED = 1003,
    CHILD_EXPIRED_CLOSED = 1004,
    CHILD_RECHARGE_WANTED = 1005,
    INVITE_WINDOW_CLOSED = 1006,
    INVITE_CONTACT_ADDED = 1007,
    CHILD_ALBUMS_CLOSED = 1008,
    CHILD_REMARK_CLOSED = 1009,
    CHILD_REMARK_SAVED = 1010,
    CHILD_EXIT_QUIT = 11031,
    CHILD_EXIT_TO_TRAY = 11032,
    CHILD_EXIT_CONFIRM_CLOSED = 11051,
};

// Posts `message` with `code` to the first window of `className`; nothing when none exists.
void PostToClass(const char* className, ui::UINT message, ui::WPARAM code);

}  // namespace veltro
