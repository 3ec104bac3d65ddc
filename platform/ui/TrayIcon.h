// The tray icon on QSystemTrayIcon. Its events reach the owner window as a message with the
// Win32 event in lParam (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_CONTEXTMENU); the
// native popup menu sends WM_COMMAND with the chosen item's id. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class QMenu;
class QSystemTrayIcon;

namespace lumavo::ui {

struct TrayMenuItem {
    UINT id = 0;        // 0: a separator
    std::string text;
};

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the desktop shows tray icons.
    static bool TrayAvailable();

    // Shows the icon (a picture file) with a tooltip; events go to `owner` as `callbackMessage`.
    bool Add(HWND owner, UINT callbackMessage, const std::string& iconFile, const std::string& tip);
    // Changes tip and picture of a shown icon; false when none is shown.
    bool Modify(const std::string& iconFile, const std::string& tip);
    void Remove();
    // Opens the popup menu at the cursor; the chosen item sends WM_COMMAND to the owner.
    void PopupMenu(const std::vector<TrayMenuItem>& items);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    HWND m_owner = nullptr;
    UINT m_message = 0;
};

}  // namespace lumavo::ui
