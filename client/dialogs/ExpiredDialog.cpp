/*
 * Shows the given text until a button closes the window.
 */
#include "client/dialogs/ExpiredDialog.h"

#include "client/common/ChildEvents.h"

namespace veltro {

void CExpired::InitWindow() { SetText("expiredinfo", m_info); }

void CExpired::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn" || name == "ignore_btn") {
        Close();
    } else if (name == "recharge_btn") {
        // Posted ahead of Close, so the recharge wish goes out before the close event that
        // OnFinalMessage posts.
        PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_RECHARGE_WANTED);
        Close();
    }
}

void CExpired::OnFinalMessage(HWND hWnd) {
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_EXPIRED_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
