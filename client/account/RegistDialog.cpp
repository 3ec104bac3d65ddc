/*
 * Registers an account in two steps behind one button: while m_activation is 0 a press sends the
 * registration, afterwards it sends the activation code. Requests go to the account service, and
 * their outcomes come back through OnNotice, which moves the step on and switches the controls.
 * Both steps use m_offered, which a number-list notice fills, so InitWindow asks for a number
 * straight away. One countdown serves two waits, for the number and before another code may be
 * requested; OnTick tells them apart by m_offered and m_code.
 */
#include "client/account/RegistDialog.h"

#include "biz/include/Notice.h"
#include "client/biz/BizExports.h"
#include "client/account/AccountOpeners.h"
#include "client/common/ChildEvents.h"
#include "client/common/InputRules.h"
#include "client/common/TextHelpers.h"
#include "client/common/Md5Hex.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/UiTimers.h"

namespace veltro {

namespace {

// Not an owner: the constructor stores the newest dialog here and its destructor takes it out
// again.
CRegistDialog* g_pRegistDialog = nullptr;

constexpr uint32_t kRegistHintColour = 0xA7A6AA;
constexpr uint32_t kRegistTextColour = 0;
constexpr uint32_t kRegistWhite = 0xFFFFFFFF;
constexpr const char* kRegistMobileHint = "输入手机号码";
constexpr const char* kRegistCodeHint = "输入6位验证码";
constexpr const char* kRegistCodeWaitHint = "等待接收手机激活认证码";
constexpr const char* kRegistPasswordFocusHint = "输入密码";
constexpr const char* kRegistPasswordHint = "输入登录密码";
constexpr const char* kRegistFetchingNumber = "正在获取视频号";

}  // namespace

CRegistDialog::CRegistDialog() { g_pRegistDialog = this; }

CRegistDialog::~CRegistDialog() {
    // The test keeps a dialog that dies late from clearing the entry of a newer one.
    if (g_pRegistDialog == this) g_pRegistDialog = nullptr;
}

CRegistDialog* CRegistDialog::Current() { return g_pRegistDialog; }

void CRegistDialog::InitWindow() {
    // Subscribing comes before AskForNumber at the end of this method, so the answer to that first
    // request has a receiver.
    m_notices.Subscribe(*this, {NOTICE_REGISTER_SUCCESS, NOTICE_REGISTER_FAILED, NOTICE_NUMBER_LIST_SUCCESS,
                                NOTICE_NUMBER_LIST_FAILED, NOTICE_ACTIVATE_SUCCESS, NOTICE_ACTIVATE_FAILED,
                                NOTICE_SEND_ACTIVATE_CODE_SUCCESS, NOTICE_SEND_ACTIVATE_CODE_FAILED});
    SetVisible("change_sysnumber_bnt", false);
    SetText("sysnumber_text", kRegistFetchingNumber);
    SetEnabled("get_sysnumber_bnt", false);
    SetVisible("get_sysnumber_bnt", false);
    // Typed text is black; a field's hint is drawn grey while it is empty and never becomes its text.
    for (const char* name : {"phonenumber_edit", "pwd_edit", "authid_edit"}) {
        if (auto* edit = Find<ui::CEditUI>(name)) {
            edit->SetBkColor(kRegistWhite);
            edit->SetTextColor(kRegistTextColour);
        }
    }
    ShowHint("phonenumber_edit", kRegistMobileHint);
    ShowHint("authid_edit", kRegistCodeHint);
    if (auto* password = Find<ui::CEditUI>("pwd_edit")) password->SetPasswordMode(true);
    SetVisible("authid_edit", false);
    SetVisible("point_text", false);
    // Stays off until StopCountdown turns it on, which happens when a number arrives, the request
    // fails or the wait runs out.
    SetEnabled("registBtn", false);
    AskForNumber();
}

void CRegistDialog::ShowHint(const char* field, const char* hint) {
    auto* edit = Find<ui::CEditUI>(field);
    if (!edit) return;
    edit->SetText("");
    edit->SetHintText(hint, kRegistHintColour);
}

// Requests a number while none is held. Once one has been offered it is kept, and the call just
// hides the change button and clears the message.
void CRegistDialog::AskForNumber() {
    if (m_offered.empty()) {
        IAccountService* account = bizlib::GetAccountSvc();
        // A result of 0 means the request is under way; the countdown starts in that case alone,
        // because it measures the wait for the answer.
        if (account && account->GetKeloNumberList(1) == 0) {
            StartCountdown();
            // Has to follow StartCountdown, which makes the field visible.
            SetVisible("time_edit", false);  // bounds the wait for the number unseen
            SetText("sysnumber_text", kRegistFetchingNumber);
        }
        return;
    }
    SetVisible("change_sysnumber_bnt", false);
    ShowPoint("");
}

// Begins a wait and locks both request buttons for its length, so a second request cannot be
// clicked meanwhile. registBtn is left as it is, which lets the user enter a code while the resend
// wait runs.
void CRegistDialog::StartCountdown() {
    SetEnabled("change_sysnumber_bnt", false);
    SetEnabled("get_sysnumber_bnt", false);
    SetVisible("time_edit", true);
    // The ticks show 120 down to 0, that is 121 values; the tick after that finds -1 and ends the
    // wait.
    m_remaining = 120;
    m_timerRunning = true;
    StartTimer();
}

// Ends a wait early or on expiry and enables all three buttons. A caller that wants one of them
// hidden or disabled must do so after this call.
void CRegistDialog::StopCountdown() {
    SetEnabled("change_sysnumber_bnt", true);
    SetEnabled("get_sysnumber_bnt", true);
    // Also enabled when no number came: Register then finds m_offered empty and, with the timer
    // stopped, asks again.
    SetEnabled("registBtn", true);
    SetText("time_edit", "");
    SetVisible("time_edit", false);
    StopTimer();
    m_timerRunning = false;
    m_remaining = 0;
}

void CRegistDialog::OnTick() {
    // The value before the decrement is shown, so 0 still appears and the wait ends one tick
    // later.
    const int value = m_remaining--;
    if (value >= 0) {
        SetText("time_edit", std::to_string(value));
        return;
    }
    StopCountdown();
    // The wait ended without a number, so the change button appears and lets the user repeat the
    // request by hand.
    if (m_offered.empty()) {
        SetVisible("change_sysnumber_bnt", true);
        SetVisible("time_edit", false);
    } else if (m_code.empty()) {
        SetEnabled("get_sysnumber_bnt", true);
    }
    // With a number offered and a code read, nothing more changes.
}

void CRegistDialog::ShowPoint(const std::string& text) {
    SetText("point_text", text);
    SetVisible("point_text", true);
}

void CRegistDialog::OnRegisterClicked() {
    if (m_activation == 0) {
        Register();
    } else {
        Activate();
    }
}

// Reads both fields, sorts the input into one verdict and acts on it. Each rejected input leaves
// the button enabled and puts the focus on the field to correct.
void CRegistDialog::Register() {
    m_mobile = GetText("phonenumber_edit");
    m_password = GetText("pwd_edit");
    enum class Check { Good, BothMissing, BadMobile, BadPassword } check = Check::Good;
    // A field holding its own hint text counts as empty.
    const bool passwordMissing = m_password.empty() || m_password == kRegistPasswordHint;
    // The mobile number is judged before the password, so one message shows at a time. With
    // "12345" and no password the verdict is BadMobile; the password is reported once the number
    // has 11 digits. BothMissing needs both fields empty.
    if (m_mobile.empty() || m_mobile == kRegistMobileHint) {
        check = passwordMissing ? Check::BothMissing : Check::BadMobile;
    } else if (m_mobile.size() != 11 || !IsAllDigits(m_mobile)) {
        check = Check::BadMobile;
    } else if (passwordMissing || !IsPasswordLengthValid(m_password)) {
        check = Check::BadPassword;
    }
    switch (check) {
    case Check::Good:
        if (m_offered.empty()) {
            // Nothing to register with yet: say so and make sure a number request runs.
            ShowPoint(kRegistFetchingNumber);
            SetEnabled("registBtn", true);
            // A running timer means a request is still pending, so a second one is not sent.
            if (!m_timerRunning) AskForNumber();
            return;
        }
        if (IAccountService* account = bizlib::GetAccountSvc()) {
            // The service gets the MD5 text of the password, together with the offered number and
            // the mobile number.
            account->RegisterAccount(m_offered, Md5Hex(m_password), m_mobile);
        }
        // Prevents a second registration while this one is pending; either register notice enables
        // the button again.
        SetEnabled("registBtn", false);
        return;
    case Check::BothMissing:
        ShowPoint("请输入用户名和密码!");
        SetEnabled("registBtn", true);
        FocusControl("phonenumber_edit");
        return;
    case Check::BadPassword:
        ShowPoint("请输入密码（6-20位）!");
        SetEnabled("registBtn", true);
        SetText("pwd_edit", "");
        FocusControl("pwd_edit");
        return;
    case Check::BadMobile:
        ShowPoint("请输11位手机号码!");
        SetEnabled("registBtn", true);
        SetText("phonenumber_edit", "");
        FocusControl("phonenumber_edit");
        return;
    }
}

// Sends the typed code for the offered number. The outcome arrives as an activate notice, so
// nothing on screen changes here when the code is accepted for sending.
void CRegistDialog::Activate() {
    m_code = GetText("authid_edit");
    if (m_code.empty() || m_code == kRegistCodeWaitHint || m_code == kRegistCodeHint || !IsAllDigits(m_mobile)) {
        ShowPoint("请输入激活码！");
        return;
    }
    // The length is exact: five or seven characters are turned down here without asking the
    // service.
    if (m_code.size() != 6) {
        ShowPoint("输入激活码不正确，请重新输入！");
        return;
    }
    if (IAccountService* account = bizlib::GetAccountSvc()) account->ActivateAccount(m_offered, m_code);
}

// Requests another code, which makes sense only after a successful registration, hence the test
// for 1. The countdown it starts stays visible, unlike the one in AskForNumber, and keeps the
// button locked until it ends.
void CRegistDialog::ResendCode() {
    if (m_activation != 1 || !IsAllDigits(GetText("phonenumber_edit"))) return;
    if (IAccountService* account = bizlib::GetAccountSvc()) account->SendActivateCode(m_offered);
    StartCountdown();
}

void CRegistDialog::OnNotice(int type, const Notice& notice) {
    switch (type) {
    case NOTICE_NUMBER_LIST_SUCCESS:
        // An empty list leaves the countdown running, so its expiry ends the wait.
        if (notice.numbers.empty()) return;
        // Comes first because it enables the buttons and resets the timer; the lines below then
        // set what this outcome needs.
        StopCountdown();
        // The first number is taken and any others are ignored. From here on AskForNumber sends no
        // further request.
        m_offered = notice.numbers.front();
        SetText("sysnumber_text", m_offered);
        SetVisible("time_edit", false);
        SetVisible("change_sysnumber_bnt", false);
        ShowPoint("");
        return;
    case NOTICE_NUMBER_LIST_FAILED:
        StopCountdown();
        m_failText = notice.text;
        SetText("sysnumber_text", "");
        ShowPoint(notice.text.empty() ? "获取视频号失败!(请检查您的网络)" : notice.text);
        // m_offered is not touched here, so if it is still empty a click on this button starts a
        // new request.
        SetVisible("change_sysnumber_bnt", true);
        SetVisible("time_edit", false);
        return;
    case NOTICE_REGISTER_SUCCESS:
        ShowHint("authid_edit", kRegistCodeWaitHint);
        // The number and password have been submitted, so they are locked; m_mobile, which
        // Activate reads, keeps matching what the field shows.
        for (const char* name : {"phonenumber_edit", "pwd_edit"}) {
            if (ui::CControlUI* field = m_pm.FindControl(name)) {
                field->SetMouseEnabled(false);
                field->SetEnabled(false);
            }
        }
        ShowPoint(notice.text);
        SetEnabled("registBtn", true);
        SetText("registBtn", "激活");
        // From now on the same button leads to Activate, which is why its caption changes along
        // with this value.
        m_activation = 1;
        SetVisible("authid_edit", true);
        SetVisible("get_sysnumber_bnt", true);
        return;
    case NOTICE_REGISTER_FAILED:
        ShowPoint("注册失败 :" + notice.text);
        SetEnabled("registBtn", true);
        // The next press registers again rather than activating.
        m_activation = 0;
        return;
    case NOTICE_ACTIVATE_SUCCESS:
        ShowPoint(notice.text);
        // Posted rather than sent, so the change of window takes place after this handler has
        // returned.
        PostMessage(WM_BACK_TO_LOGIN);
        return;
    case NOTICE_ACTIVATE_FAILED:
        ShowPoint(notice.text);
        // Ends any resend wait at once, so a new code can be requested. m_activation stays 1, and
        // another code can be tried.
        StopCountdown();
        SetEnabled("get_sysnumber_bnt", true);
        return;
    case NOTICE_SEND_ACTIVATE_CODE_SUCCESS:
    case NOTICE_SEND_ACTIVATE_CODE_FAILED:
        ShowPoint(notice.text);
        return;
    default:
        return;
    }
}

void CRegistDialog::OnFocusChange(const std::string& focused, bool gaining) {
    // A number or code field that holds anything but digits is emptied and shows its hint again.
    const struct {
        const char* name;
        const char* hint;
    } digitFields[] = {{"phonenumber_edit", kRegistMobileHint}, {"authid_edit", kRegistCodeHint}};
    for (const auto& field : digitFields) {
        auto* edit = Find<ui::CEditUI>(field.name);
        // Both fields are tested whichever control the focus moved to: "12a4" in the code field is
        // wiped on the next focus change anywhere.
        if (edit && !IsAllDigits(edit->GetText())) ShowHint(field.name, field.hint);
    }
    if (focused == "pwd_edit") PasswordFocus(kRegistPasswordFocusHint, gaining);
}

void CRegistDialog::OnClick(const std::string& name) {
    if (name == "change_sysnumber_bnt") {
        AskForNumber();
    } else if (name == "get_sysnumber_bnt") {
        ResendCode();
    } else if (name == "registBtn") {
        OnRegisterClicked();
    }
}

}  // namespace veltro
