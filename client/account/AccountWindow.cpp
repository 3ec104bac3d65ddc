/*
 * Passes the timer ticks, focus changes, clicks and keys of an account window to the hooks of the
 * derived class and carries out the return to the login window. The close button and Escape only
 * post WM_BACK_TO_LOGIN, which arrives in OnWindowMessage and ends in LeaveToLogin.
 */
#include "client/account/AccountWindow.h"

#include "client/account/AccountOpeners.h"
#include "client/common/ChildEvents.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/UiTimers.h"

namespace veltro {

void CAccountWindow::StartTimer() { ui::SetTimer(GetHWND(), kCountdownTimerId, 1000); }

void CAccountWindow::StopTimer() { ui::KillTimer(GetHWND(), kCountdownTimerId); }

void CAccountWindow::LeaveToLogin() {
    // The message can be queued twice, for instance by the button and then Escape, and derived
    // classes also call this directly. The flag lets only the first call open a login window.
    if (m_left) return;
    m_left = true;
    m_notices.Unsubscribe();
    StopTimer();
    DestroyWindow();
    OpenLoginWindow(nullptr);
}

bool CAccountWindow::PasswordFocus(const std::string& hint, bool gaining) {
    auto* password = Find<CEditUI>("pwd_edit");
    if (!password) return false;
    const std::string text = password->GetText();
    // Text the user has typed, anything neither empty nor equal to the hint, is left untouched.
    if (!text.empty() && text != hint) return false;
    if (gaining) {
        SetVisible("pwd_edit_btn", false);
        password->SetText("");
    } else {
        SetVisible("pwd_edit_btn", true);
    }
    return true;
}

void CAccountWindow::Notify(TNotifyUI& msg) {
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (msg.sType == "setfocus" || msg.sType == "killfocus") {
        OnFocusChange(name, msg.sType == "setfocus");
        return;
    }
    if (msg.sType != "click") return;
    if (name == "closebtn") {
        PostMessage(WM_BACK_TO_LOGIN);
    } else if (name == "minbtn") {
        Minimize();
    } else if (name == "pwd_edit_btn") {
        if (auto* password = Find<CEditUI>("pwd_edit")) {
            password->SetPasswordMode(true);
            SetVisible("pwd_edit_btn", false);
            password->SetVisible(true);
            FocusControl("pwd_edit");
        }
    } else {
        OnClick(name);
    }
}

LRESULT CAccountWindow::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN) {
        // The derived window sees the key first; if it answers, Escape is not examined.
        OnKey(wParam, bHandled);
        if (bHandled) return 0;
        if (wParam == VK_ESCAPE) {
            PostMessage(WM_BACK_TO_LOGIN);
            bHandled = true;
        }
    } else if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        m_notices.Unsubscribe();
        PostQuitMessage(0);
        bHandled = true;
    }
    return 0;
}

LRESULT CAccountWindow::OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) {
    handled = true;
    if (uMsg == WM_TIMER && wParam == kCountdownTimerId) {
        OnTick();
    } else if (uMsg == WM_BACK_TO_LOGIN) {
        LeaveToLogin();
    } else {
        handled = false;
    }
    return 0;
}

}  // namespace veltro
