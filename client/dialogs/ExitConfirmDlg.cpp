/*
 * Offers two options, hide and quit, and posts the confirmed one to the main frame. InitWindow
 * preselects from the user record, each option click updates the pair and the confirm button, and
 * Confirm stores the choice in the record and saves it. Cancelling changes no record and reports
 * only the close.
 */
#include "client/dialogs/ExitConfirmDlg.h"

#include "client/common/ChildEvents.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CButtonUI.h"

namespace veltro {

void CExitconfirmDlg::InitWindow() {
    auto* hide = Find<COptionUI>("hide_btn");
    auto* quit = Find<COptionUI>("exit_btn");
    if (!hide || !quit) return;
    // Without a user record, quit is preselected.
    const bool toTray = g_pUserInfo && g_pUserInfo->exitAction;
    hide->Selected(toTray);
    quit->Selected(!toTray);
}

void CExitconfirmDlg::OnOptionClicked(const std::string& name) {
    auto* hide = Find<COptionUI>("hide_btn");
    auto* quit = Find<COptionUI>("exit_btn");
    if (!hide || !quit) return;
    // The click has toggled the option; the pair keeps at most one selected.
    COptionUI* clicked = name == "hide_btn" ? hide : quit;
    COptionUI* other = clicked == hide ? quit : hide;
    // Clicking the selected option clears it, so neither may be left selected; the confirm button
    // is then disabled until one is picked.
    if (clicked->IsSelected()) other->Selected(false);
    SetEnabled("confirmBtn", hide->IsSelected() || quit->IsSelected());
}

void CExitconfirmDlg::Confirm() {
    auto* hide = Find<COptionUI>("hide_btn");
    auto* quit = Find<COptionUI>("exit_btn");
    auto* remember = Find<COptionUI>("notice_btn");
    if (!hide || !quit) return;
    if (!hide->IsSelected() && !quit->IsSelected()) return;
    // This only queues the close, so the options can still be read below.
    PostMessage(WM_CLOSE);
    const bool toTray = hide->IsSelected();
    if (g_pUserInfo) {
        g_pUserInfo->exitAction = toTray;
        // A missing notice_btn counts as not ticked.
        g_pUserInfo->saveExitNotice = remember && remember->IsSelected();
    }
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, toTray ? CHILD_EXIT_TO_TRAY : CHILD_EXIT_QUIT);
    if (g_pUserInfo) g_pUserInfo->Save();
}

void CExitconfirmDlg::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn" || name == "cancelBtn") {
        PostMessage(WM_CLOSE);
    } else if (name == "hide_btn" || name == "exit_btn") {
        OnOptionClicked(name);
    } else if (name == "confirmBtn") {
        Confirm();
    }
}

void CExitconfirmDlg::OnFinalMessage(HWND hWnd) {
    PostToClass(kMainFrameClass, WM_MAINFRAME_CHILD_EVENT, CHILD_EXIT_CONFIRM_CLOSED);
    CServiceWindow::OnFinalMessage(hWnd);
}

}  // namespace veltro
