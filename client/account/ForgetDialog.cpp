/*
 * Leads the user through a password reset in two steps: request an SMS code, then send account,
 * code and new password. m_codeState links them: 0 means no code requested, 1 waiting for the
 * answer, 2 request failed, 3 code sent. AskForCode and the notices move it, and OnConfirm lets
 * only state 3 through to Reset. A countdown started with the request blocks both buttons for its
 * duration unless a notice releases them sooner. A successful reset goes back to the login window.
 */
#include "client/account/ForgetDialog.h"

#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/account/AccountOpeners.h"
#include "client/common/ChildEvents.h"
#include "client/common/InputRules.h"
#include "client/common/TextHelpers.h"
#include "client/common/Md5Hex.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTimers.h"

namespace veltro {

namespace {

CForgetDialog* g_pForgetDialog = nullptr;

constexpr uint32_t kForgetHintColour = 0xA7A6AA;
constexpr uint32_t kForgetTextColour = 0;
constexpr const char* kAccountHint = "输入视频号/手机号";
constexpr const char* kResetCodeHint = "输入6位验证码";
constexpr const char* kNewPasswordHint = "输入新密码";
constexpr const char* kForgetAskCodeFirst = "请先输入视频号/手机号，然后点击获取验证码";

}  // namespace

CForgetDialog::CForgetDialog() { g_pForgetDialog = this; }

CForgetDialog::~CForgetDialog() {
    // A newer window may have replaced the pointer in its constructor, so only the window still
    // registered clears it.
    if (g_pForgetDialog == this) g_pForgetDialog = nullptr;
}

CForgetDialog* CForgetDialog::Current() { return g_pForgetDialog; }

void CForgetDialog::InitWindow() {
    m_codeState = 0;
    // Typed text is black; a field's hint is drawn grey while it is empty and never becomes its text.
    for (const char* name : {"phonenumber_edit", "authid_edit", "pwd_edit"}) {
        if (auto* edit = Find<ui::CEditUI>(name)) {
            edit->SetBkColor(0xFFFFFFFF);
            edit->SetTextColor(kForgetTextColour);
        }
    }
    if (auto* account = Find<ui::CEditUI>("phonenumber_edit")) account->SetHintText(kAccountHint, kForgetHintColour);
    if (auto* code = Find<ui::CEditUI>("authid_edit")) code->SetHintText(kResetCodeHint, kForgetHintColour);
    if (auto* password = Find<ui::CEditUI>("pwd_edit")) password->SetPasswordMode(true);
    SetVisible("time_edit", false);
    m_notices.Subscribe(*this, {NOTICE_SEND_RESET_CODE_SUCCESS, NOTICE_SEND_RESET_CODE_FAILED,
                                NOTICE_RESET_PASSWORD_SUCCESS, NOTICE_RESET_PASSWORD_FAILED});
}

void CForgetDialog::AskForCode() {
    // State 1 is set in advance, and both refusals below put it back to 0, so it lasts only when a
    // number was accepted.
    m_codeState = 1;
    const std::string account = TrimBlanks(GetText("phonenumber_edit"));
    // This catches empty and non-digit input and clears the field. Digits of the wrong shape, such
    // as "12345", pass here but fail the next rule, and then the field keeps its text.
    if (account.empty() || !IsAllDigits(account)) {
        SetText("change_text", "请先输入视频号/手机号，然后再点击获取验证码");
        SetText("phonenumber_edit", "");  // its hint shows
        m_codeState = 0;
        return;
    }
    // The rule asks for an 11-digit mobile number starting with 1, although the texts name video
    // numbers as well.
    if (account.size() == 11 && account[0] == '1') {
        if (IAccountService* service = bizlib::GetAccountSvc()) service->SendCodeForResetPwd(account);
        SetVisible("authid_edit", true);
        SetVisible("pwd_edit", true);
        StartCountdown();
        return;
    }
    SetText("change_text", "请输入11位有效的手机号码");
    m_codeState = 0;
}

void CForgetDialog::StartCountdown() {
    // Both buttons are off during the wait: no second code can be requested, and there is no code
    // yet to confirm.
    SetEnabled("get_sysnumber_bnt", false);
    SetEnabled("registBtn", false);
    SetText("time_edit", "120");
    SetVisible("time_edit", true);
    m_remaining = 120;
    StartTimer();
}

void CForgetDialog::EndCountdown() {
    SetEnabled("get_sysnumber_bnt", true);
    SetEnabled("registBtn", true);
    SetVisible("time_edit", false);
    StopTimer();
    m_remaining = 0;
}

void CForgetDialog::OnTick() {
    // The value is taken before the decrement, so the first tick shows 120 and the 121st shows 0.
    // The tick after that sees -1 and ends the countdown.
    const int value = m_remaining--;
    if (value >= 0) {
        SetText("time_edit", std::to_string(value));
    } else {
        EndCountdown();
    }
}

void CForgetDialog::OnConfirm() {
    switch (m_codeState) {
    case 0:
        SetText("change_text", kForgetAskCodeFirst);
        return;
    case 1:
        SetText("change_text", "亲，请等待获取短信验证码哦~");
        return;
    case 2:
        SetText("change_text", "刚才您获取验证码失败了，请重新点击获取验证码~");
        return;
    case 3:
        Reset();
        return;
    default:
        return;
    }
}

void CForgetDialog::Reset() {
    m_account = TrimBlanks(GetText("phonenumber_edit"));
    m_password = GetText("pwd_edit");
    m_code = GetText("authid_edit");
    // A field that still shows its hint as text counts as empty, the same as one without any text.
    const bool account = !(m_account.empty() || m_account == kAccountHint);
    const bool password = !(m_password.empty() || m_password == kNewPasswordHint);
    const bool code = !(m_code.empty() || m_code == kResetCodeHint);
    ui::CControlUI* passwordField = m_pm.FindControl("pwd_edit");
    // Whether the password field accepts the mouse only selects the wording: if it does not, the
    // user is sent to request a code first and not asked for a password.
    const bool passwordTakesMouse = passwordField && passwordField->IsMouseEnabled();
    std::string message;
    if (account && password && code) {
        // The contents are checked only once all three fields are filled. A field that fails is
        // emptied, and the message at the end names the reason.
        if (!IsAllDigits(m_account)) {
            SetText("phonenumber_edit", "");
            message = "视频号/手机号码不合法!";
        } else if (!IsPasswordLengthValid(m_password)) {
            SetText("pwd_edit", "");
            message = "用户密码不符合规范（6-20位）!";
        } else {
            // The button stays off while the reset is under way, which prevents a second one; the
            // failure notice turns it on again.
            SetEnabled("registBtn", false);
            if (IAccountService* service = bizlib::GetAccountSvc()) {
                // The service receives a hash, whose length says nothing about the password, so
                // the length rule has to be checked on the typed text above.
                service->ResetPassword(m_account, m_code, Md5Hex(m_password));
            }
            return;
        }
    } else if (!account && password && code) {
        message = "请输入手机号";
    } else if (!account && !password && !code) {
        message = passwordTakesMouse ? "请输入手机号、密码和验证码" : kForgetAskCodeFirst;
    } else if (!account && !password) {
        message = "请输入手机号和密码";
    } else if (!account) {
        message = "请输入手机号和验证码";
    } else if (!password && !code) {
        message = passwordTakesMouse ? "请输入密码和验证码" : "请先点击获取验证码";
    } else if (!password) {
        message = "请输入密码";
    } else {
        // Account and password are present here and only the code is missing, as the branches
        // above have taken every other combination.
        message = "请输入验证码";
    }
    SetText("change_text", message);
}

void CForgetDialog::OnNotice(int type, const Notice& notice) {
    switch (type) {
    case NOTICE_SEND_RESET_CODE_SUCCESS: {
        // Confirming becomes possible as soon as the code is sent, while the countdown keeps
        // running and holds back another request.
        SetEnabled("registBtn", true);
        const std::string account = TrimBlanks(GetText("phonenumber_edit"));
        SetText("change_text", "");
        // The length tells the two kinds of account apart: 11 characters are named as a mobile
        // number, anything else as a video number with a phone bound to it.
        const std::string text = account.size() == 11
                                     ? "短信验证码已经下发到您的手机号（" + account + "），请注意查收。"
                                     : "短信验证码已经下发到您的视频号（" + account + "）所绑定的手机，请注意查收。";
        ui::MessageBox(GetHWND(), text.c_str(), "提示", ui::MB_ICONINFORMATION);
        m_codeState = 3;
        return;
    }
    case NOTICE_SEND_RESET_CODE_FAILED:
        // Ending the countdown early frees the request button, so the user can try again at once.
        // State 2 then makes OnConfirm point to the failed request.
        EndCountdown();
        SetText("change_text", notice.text);
        m_codeState = 2;
        return;
    case NOTICE_RESET_PASSWORD_SUCCESS:
        LeaveToLogin();
        return;
    case NOTICE_RESET_PASSWORD_FAILED: {
        SetEnabled("registBtn", true);
        const std::string text = "code:" + std::to_string(notice.code) + ", reason:" + notice.text;
        ui::MessageBox(GetHWND(), text.c_str(), "提示", ui::MB_ICONERROR);
        SetText("change_text", notice.text);
        return;
    }
    default:
        return;
    }
}

void CForgetDialog::OnFocusChange(const std::string& name, bool gaining) {
    // The account and code fields show their hints by themselves while empty.
    if (name == "pwd_edit") PasswordFocus(kNewPasswordHint, gaining);
}

void CForgetDialog::OnClick(const std::string& name) {
    if (name == "get_sysnumber_bnt") {
        AskForCode();
    } else if (name == "registBtn") {
        OnConfirm();
    }
}

void CForgetDialog::OnKey(WPARAM key, bool& handled) {
    // Only Return is answered here; other keys stay unhandled, so the base class can still act on
    // Escape.
    handled = key == VK_RETURN;
    if (!handled) return;
    // Without an account there is nothing to send, so the focus moves to that field and no reset
    // is tried.
    if (TrimBlanks(GetText("phonenumber_edit")).empty()) {
        FocusControl("phonenumber_edit");
    } else {
        Reset();
    }
}

}  // namespace veltro
