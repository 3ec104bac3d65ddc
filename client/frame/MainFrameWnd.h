// CMainFrameWnd: the main window of a logged-in user (class "UIMainFrame", skin "main.xml",
// created 800 x 572). This is its skeleton: construction sets g_pMainFrame (the destructor clears
// it), creation builds the skin and publishes the class to the user's other processes (a second
// instance finds it and asks it to show itself). The lists, notices, menus and shell are added to
// this class by the main window's own files.
#pragma once

#include "client/frame/SkinWindow.h"

namespace veltro {

// Posted to "UIMainFrame" by the sub-windows: wParam is the event code.
inline constexpr UINT WM_MAINFRAME_CHILD_EVENT = WM_USER + 2105;  // 3129
// From the updater (another process) when the package is downloaded.
inline constexpr UINT WM_PACKAGE_DOWNLOADED = 3027;

inline constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr int kMainFrameWidth = 800;
inline constexpr int kMainFrameHeight = 572;

class CMainFrameWnd : public CSkinWindow {
public:
    CMainFrameWnd();
    ~CMainFrameWnd() override;

    // Creates the window as the login window does: no owner, "Lumavo", WS_VISIBLE |
    // WS_OVERLAPPEDWINDOW, 800 x 572, centred and shown.
    bool CreateAndShow();

protected:
    const char* GetWindowClassName() const override { return "UIMainFrame"; }
    const char* SkinFile() const override { return "main.xml"; }
    void InitWindow() override;
    std::vector<std::string> CaptionExcludedClasses() const override;
};

}  // namespace veltro

// The one main window, or null.
extern veltro::CMainFrameWnd* g_pMainFrame;
