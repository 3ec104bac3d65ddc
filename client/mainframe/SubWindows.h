// The sub-window registry of the main window: one process-wide pointer per kind of sub-window,
// null while no such window exists. An opener that finds its pointer set brings that window to
// the top instead of making a second one; the pointer is cleared by the window's close report
// (WM_MAINFRAME_CHILD_EVENT) or by the window itself. GUI thread only.
#pragma once

#include "platform/ui/CWindowWnd.h"

namespace veltro {

enum class SubWindow {
    About,
    ExitConfirm,
    Recharge,
    Expired,
    Promotion,
    Remark,
    ShareAlbums,
    Settings,
    FindFriends,
    Call,
    Count,
};

// The slot of a kind (never null).
lumavo::ui::CWindowWnd*& SubWindowSlot(SubWindow kind);
// Shows the registered window normally and brings it to the front; false when none is set.
bool BringSubWindowToTop(SubWindow kind);

// The login window opened by another window (registration, password reset): a modal dialog
// titled "Lumavo", centred, in mode 0, with the caller stored. When the window cannot be created
// the caller is closed. Usable before any main window exists.
void OpenLoginWindow(lumavo::ui::CWindowWnd* caller);

}  // namespace veltro
