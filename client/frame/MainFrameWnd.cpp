#include "client/frame/MainFrameWnd.h"

#include "platform/ui/TrayIcon.h"

veltro::CMainFrameWnd* g_pMainFrame = nullptr;

namespace veltro {

bool CMainFrameWnd::CreateAndShow() {
    if (!Create(nullptr, "Lumavo", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, kMainFrameWidth,
                kMainFrameHeight))
        return false;
    CenterWindow();
    ShowWindow(true, true);
    return true;
}

void CMainFrameWnd::InitWindow() {
    // Other processes may only tell that a package is ready (the updater) or ask to be shown.
    PublishClass({WM_PACKAGE_DOWNLOADED});
    InitLayout();
}

std::vector<std::string> CMainFrameWnd::CaptionExcludedClasses() const {
    return {"ButtonUI", "OptionUI", "TextUI"};
}

}  // namespace veltro
