/*
 * Fills in the version label while the window is being set up, turns button clicks into a posted
 * close or a web page, and posts an event to the main frame from the window's final message.
 */
#include "client/dialogs/AboutDialog.h"

#include "client/common/ChildEvents.h"
#include "client/common/FileVersionInfo.h"
#include "client/common/ProductSite.h"
#include "client/common/ProgramFolder.h"
#include "client/common/SystemHelpers.h"

namespace veltro {

std::string FormatAboutVersion(const uint16_t version[4]) {
    return "Lumavo,版本:" + std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

void CAboutDialog::InitWindow() {
    CFileVersionInfo info;
    info.Load(ProgramPath("Veltro"));
    // If GetFileVersion writes nothing, these zeros remain and the label ends in 0.0.0.0.
    uint16_t version[4] = {0, 0, 0, 0};
    info.GetFileVersion(version);
    SetText("versioninfo", FormatAboutVersion(version));
}

void CAboutDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") {
        // Posted, not sent, so this click handler returns before the close is processed.
        if (IsAlive()) PostMessage(WM_CLOSE);
    } else if (name == "urlbtn" || name == "devicebtn") {
        OpenUrl(ProductSiteUrl());
    }
}

void CAboutDialog::OnFinalMessage(HWND hWnd) {
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_ABOUT_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
