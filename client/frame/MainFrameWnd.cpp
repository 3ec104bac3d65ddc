#include "client/frame/MainFrameWnd.h"

veltro::CMainFrameWnd* g_pMainFrame = nullptr;

namespace veltro {

CMainFrameWnd::CMainFrameWnd() { g_pMainFrame = this; }

CMainFrameWnd::~CMainFrameWnd() {
    if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

bool CMainFrameWnd::CreateAndShow() {
    if (!Create(nullptr, "Lumavo", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, kMainFrameWidth,
                kMainFrameHeight))
        return false;
    CenterWindow();
    ShowWindow(true, true);
    return true;
}

void CMainFrameWnd::InitWindow() {
    PublishClass({WM_MAINFRAME_CHILD_EVENT, WM_PACKAGE_DOWNLOADED});
}

std::vector<std::string> CMainFrameWnd::CaptionExcludedClasses() const {
    return {"ButtonUI", "OptionUI", "TextUI"};
}

}  // namespace veltro
