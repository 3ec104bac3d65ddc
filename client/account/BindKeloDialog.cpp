/*
 * Runs the binding of an offered number to an account. Opening the window requests a list; the
 * answer arrives as a notice, whose first number is kept in m_offered and sent with the account
 * and password when the user presses the bind button. The notice about the binding, good or bad,
 * leads to a login window and then closes this one. Closing by hand asks first and ends the
 * program.
 */
#include "client/account/BindKeloDialog.h"

#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/account/AccountOpeners.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

namespace {

constexpr ui::UINT kBindIconWarning = 0x30;  // MB_ICONWARNING

}  // namespace

CBindKeloDialog::CBindKeloDialog(std::string account, std::string password)
    : m_account(std::move(account)), m_password(std::move(password)) {}

void CBindKeloDialog::InitWindow() {
    // The subscription comes before the request, so that its answer cannot arrive unheard.
    m_notices.Subscribe(*this, {NOTICE_NUMBER_LIST_SUCCESS, NOTICE_NUMBER_LIST_FAILED, NOTICE_BIND_NUMBER_SUCCESS,
                                NOTICE_BIND_NUMBER_FAILED});
    if (IAccountService* account = bizlib::GetAccountSvc()) account->GetKeloNumberList(1);
    // The automatic first request counts too: the button starts at 9, leaving nine further
    // requests of the ten.
    --m_fetchesLeft;
    SetText("change_sysnumber_btn", "重新获取(" + std::to_string(m_fetchesLeft) + ")");
}

void CBindKeloDialog::FetchNumber() {
    if (m_fetchesLeft < 1) {
        ui::MessageBox(GetHWND(), "获取次数已用完，不能再获取", "提示", kBindIconWarning);
        return;
    }
    // An earlier error text is cleared, since it would not belong to the new request.
    SetText("point_text", "");
    SetVisible("point_text", false);
    if (IAccountService* account = bizlib::GetAccountSvc()) account->GetKeloNumberList(1);
    --m_fetchesLeft;
    SetText("change_sysnumber_btn", "重新获取(" + std::to_string(m_fetchesLeft) + ")");
}

void CBindKeloDialog::AskToQuit() {
    if (ui::MessageBox(GetHWND(), "帐号激活未完成，是否退出？", "提示", ui::MB_YESNO | ui::MB_ICONQUESTION) !=
        ui::IDYES) {
        return;
    }
    DestroyWindow();
    ui::PostQuitMessage(0);
}

void CBindKeloDialog::HandOverToLogin(int mode) {
    // The login window runs modally; a main window it opens outlives this window.
    const HWND self = GetHWND();
    RunLoginWindowAfterBinding(mode);
    // This window may already be destroyed when the modal login returns. The handle was copied
    // beforehand so that this test needs no member of the object.
    if (ui::IsWindow(self)) DestroyWindow();
}

void CBindKeloDialog::OnNotice(int type, const Notice& notice) {
    switch (type) {
    case NOTICE_NUMBER_LIST_SUCCESS:
        // An empty list keeps the number offered earlier.
        if (notice.numbers.empty()) return;
        m_offered = notice.numbers.front();
        SetText("sysnumber_text", m_offered);
        return;
    case NOTICE_NUMBER_LIST_FAILED:
        SetText("point_text",
                "获取视频号失败,描述:" + notice.text + ",原因值:" + std::to_string(notice.code));
        SetVisible("point_text", true);
        return;
    case NOTICE_BIND_NUMBER_SUCCESS:
        ui::MessageBox(GetHWND(), "帐号激活成功", "提示", ui::MB_ICONINFORMATION);
        HandOverToLogin(2);
        return;
    case NOTICE_BIND_NUMBER_FAILED: {
        const std::string text =
            "帐号激活失败，请稍候重试，描述:" + notice.text + "，原因值:" + std::to_string(notice.code);
        ui::MessageBox(GetHWND(), text.c_str(), "提示", ui::MB_ICONERROR);
        HandOverToLogin(1);
        return;
    }
    default:
        return;
    }
}

void CBindKeloDialog::Notify(ui::TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") {
        AskToQuit();
    } else if (name == "minbtn") {
        Minimize();
    } else if (name == "change_sysnumber_btn") {
        FetchNumber();
    } else if (name == "bindbtn") {
        // Until a list has arrived there is no number to bind, so the user gets a message and no
        // request is sent.
        if (m_offered.empty()) {
            SetText("point_text", "待绑定激活的视频号不能为空");
            SetVisible("point_text", true);
        } else if (IAccountService* account = bizlib::GetAccountSvc()) {
            account->BindKeloNumber(m_account, m_password, m_offered);
        }
    }
}

LRESULT CBindKeloDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    // Escape and the system close command take the same path as the close button, so each of them
    // asks before quitting.
    if ((uMsg == ui::WM_KEYDOWN && wParam == ui::VK_ESCAPE) ||
        (uMsg == ui::WM_SYSCOMMAND && (wParam & 0xFFF0) == ui::SC_CLOSE)) {
        bHandled = true;
        AskToQuit();
    }
    return 0;
}

}  // namespace veltro
