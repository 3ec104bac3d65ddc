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

}  // namespace veltro
