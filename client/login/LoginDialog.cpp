/*
 * Runs the login window: it fills the fields from the saved user record, checks and sends the
 * login, and hands over to the main frame or to the registration, password and number-binding
 * windows. InitWindow looks the controls up, registers for service notices and may log in at once.
 * StartLogin sends the request, and its outcome returns later as a WM_SERVICE_NOTICE message that
 * reaches OnNotice. Fields, option buttons and g_pUserInfo share the login data, with Validate
 * writing the fields into the record. The ways out unregister the notices before closing the
 * window.
 */
#include "client/login/LoginDialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QWidget>

#include "client/biz/BizExports.h"
#include "client/common/ClientLog.h"
#include "client/common/ImagePaths.h"
#include "client/common/TextHelpers.h"
#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginHandOvers.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

namespace {

// Registration and removal both walk this table, so a type added here is covered by both; OnNotice
// needs a case for it.
constexpr int kLoginNotices[] = {NOTICE_LOGIN_SUCCESS, NOTICE_LOGIN_FAILED,
                                 NOTICE_GET_ACCOUNT_FAILED, NOTICE_DOWNLOAD_FILE_SUCCESS,
                                 NOTICE_DOWNLOAD_FILE_FAILED};
constexpr const char* kDefaultAvatar = "default_avatar.png";
constexpr int kAccountNotActivated = -109;
constexpr uint32_t kStyleFirstLogin = 0x81;

void InfoBox(HWND owner, const char* text) {
    MessageBox(owner, text, "提示", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CLoginDialog::~CLoginDialog() { UnregisterNotices(); }

bool CLoginDialog::CreateAndShow(HWND parent, const char* title) {
    if (!Create(parent, title, kStyleFirstLogin, 0, 0, 0, 0, 0)) return false;
    CenterWindow();
    ShowWindow(true, true);
    return true;
}

void CLoginDialog::RegisterNotices() {
    INoticeService* hub = bizlib::GetNoticeSvc();
    m_queue = GetWindowQueue();
    if (!hub || !m_queue) return;
    for (int type : kLoginNotices) hub->RegisterWindow(type, m_queue);
    m_registered = true;
}

// Can be called repeatedly: the flag and the null queue make later calls do nothing. The hub lets
// go of the queue before this side's reference is released.
void CLoginDialog::UnregisterNotices() {
    if (m_registered) {
        if (INoticeService* hub = bizlib::GetNoticeSvc()) {
            for (int type : kLoginNotices) hub->UnregisterWindow(type, m_queue);
        }
        m_registered = false;
    }
    if (m_queue) m_queue->Release();
    m_queue = nullptr;
}

void CLoginDialog::InitWindow() {
    PublishClass({});
    m_userName = dynamic_cast<CEditUI*>(m_pm.FindControl("username_edit"));
    m_password = dynamic_cast<CEditUI*>(m_pm.FindControl("userpwd_edit"));
    m_passwordHint = dynamic_cast<CButtonUI*>(m_pm.FindControl("userpwd_edit_btn"));
    m_userLogo = dynamic_cast<CButtonUI*>(m_pm.FindControl("user_logo"));
    m_keepPassword = dynamic_cast<COptionUI*>(m_pm.FindControl("keeppwd_btn"));
    m_autoLogin = dynamic_cast<COptionUI*>(m_pm.FindControl("autologin_btn"));
    m_loginButton = dynamic_cast<CButtonUI*>(m_pm.FindControl("loginBtn"));
    m_createUser = dynamic_cast<CButtonUI*>(m_pm.FindControl("createuser"));
    m_forgetPassword = dynamic_cast<CButtonUI*>(m_pm.FindControl("forgetpwd"));
    if (!m_userName || !m_password || !m_passwordHint || !m_userLogo || !m_keepPassword ||
        !m_autoLogin || !m_loginButton || !m_createUser || !m_forgetPassword) {
        VELTRO_LOG("login.xml lacks a control of the login window");
        return;
    }
    // The name's hint is drawn grey while the field is empty; typed text is black.
    m_userName->SetHintText(kUserNameHint, kHintTextColour);
    m_userName->SetTextColor(0);
    // Registered before any login is sent below, so its answer can't be missed.
    RegisterNotices();
    LoadSavedUser();
    if (!m_password->GetText().empty()) m_passwordHint->SetVisible(false);
    if (m_userName->GetText().empty()) ShowUserNameHint();
    m_rememberedName = m_userName->GetText();

    const bool autoLogin = !g_pUserInfo->userName.empty() && g_pUserInfo->autoLogin;
    // kModeNoAutoLogin stops here whatever the record says, kModeLoginNow goes on whatever it
    // says, and any other mode needs a saved name with autoLogin set.
    if (m_mode == kModeNoAutoLogin || (m_mode != kModeLoginNow && !autoLogin)) return;
    if (!Validate()) {
        InfoBox(GetHWND(), "请输入用户名和密码");
        return;
    }
    StartLogin();
}

void CLoginDialog::LoadSavedUser() {
    const CBeanUserInfo& user = *g_pUserInfo;
    if (user.userName.empty()) return;
    // Holds off the selectchanged coupling in Notify. Without it a record with autoLogin set and
    // keepPswd clear would switch the keep option back on.
    m_loading = true;
    // The name goes in before the password, since a textchanged for a name other than
    // m_rememberedName clears the password.
    m_userName->SetText(user.userName);
    m_userName->SetTextColor(0);
    if (user.keepPswd) m_password->SetText(user.password);
    m_keepPassword->Selected(user.keepPswd);
    m_autoLogin->Selected(user.autoLogin);
    m_loading = false;
    m_password->SetPasswordMode(true);
    CImagePaths& paths = CImagePaths::Instance();
    paths.SetIconFolder(user.keloNum);
    if (user.logServerUrl.empty() || !paths.CheckOwnAvatar(user.logServerUrl, user.userId)) {
        SetDefaultAvatar();
        return;
    }
    // Stored before the file is tested, so that a download notice naming this path can still bring
    // the picture in later.
    m_avatarPath = paths.GetOwnAvatarPath();
    struct stat info {};
    if (::access(m_avatarPath.c_str(), R_OK) != 0 || ::stat(m_avatarPath.c_str(), &info) != 0) {
        return;  // cannot be opened: the skin's picture stays
    }
    if (info.st_size < 1) {
        ::unlink(m_avatarPath.c_str());
        SetDefaultAvatar();
        return;
    }
    SetAvatar(m_avatarPath);
}

void CLoginDialog::SetAvatar(const std::string& path) {
    if (path.empty()) return;
    const auto attr = CImagePaths::Instance().MakeImageAttr(path);
    if (!attr) return;
    m_userLogo->SetNormalImage(*attr);
    m_userLogo->SetBkImage(*attr);
    m_userLogo->SetHotImage(*attr);
    m_userLogo->SetPushedImage(*attr);
}

void CLoginDialog::SetDefaultAvatar() {
    m_userLogo->SetNormalImage(kDefaultAvatar);
    m_userLogo->SetBkImage(kDefaultAvatar);
    m_userLogo->SetHotImage(kDefaultAvatar);
    m_userLogo->SetPushedImage(kDefaultAvatar);
}

// Emptying the field is enough, because the edit draws its hint text while empty.
void CLoginDialog::ShowUserNameHint() { m_userName->SetText(""); }

void CLoginDialog::ClearPassword() {
    m_passwordHint->SetVisible(true);
    m_password->SetText("");
}

void CLoginDialog::EnableLoginButtons(bool enable) {
    m_loginButton->SetEnabled(enable);
    m_createUser->SetEnabled(enable);
    m_forgetPassword->SetEnabled(enable);
}

// Copies name and password into g_pUserInfo only when both are usable; a refusal leaves the record
// alone and empties the name field. The hint texts count as no input.
bool CLoginDialog::Validate() {
    const std::string name = m_userName->GetText();
    std::string password = m_password->GetText();
    // After a binding the password may live only in the record (KeepPswd clear).
    if (password.empty() && m_mode == kModeLoginNow) password = g_pUserInfo->password;
    const bool accepted = !name.empty() && name != kUserNameHint && !password.empty() &&
                          password != "密码";
    if (!accepted) {
        ShowUserNameHint();
        return false;
    }
    g_pUserInfo->userName = name;
    g_pUserInfo->password = password;
    return true;
}

void CLoginDialog::StartLogin() {
    if (!Validate()) {
        EnableLoginButtons(true);
        InfoBox(GetHWND(), "请重新输入用户名和密码！");
        return;
    }
    // The buttons stay off until OnNotice turns them on again, or until the refusal below.
    EnableLoginButtons(false);
    CBeanUserInfo& user = *g_pUserInfo;
    user.autoLogin = m_autoLogin->IsSelected();
    user.keepPswd = m_keepPassword->IsSelected();
    // Validate accepts a name made of blanks; trimming turns it into an empty one, which is left
    // to Login to refuse.
    user.userName = TrimBlanks(user.userName);
    IAccountService* account = bizlib::GetAccountSvc();
    if (!account || account->Login(user.userName, user.password, 0, 0) != 0) {
        // Refused before sending (a blank-only name): no notice follows.
        EnableLoginButtons(true);
        InfoBox(GetHWND(), "请重新输入用户名和密码！");
        return;
    }
    // In kModeLoginNow the field may be empty and the password come from the record, which then
    // keeps its own.
    if (user.keepPswd && !m_password->GetText().empty()) user.password = m_password->GetText();
    // Saved once the request is accepted for sending, before the outcome of the login is known.
    user.Save();
}

void CLoginDialog::Notify(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    // m_userName stays null until InitWindow has run, so earlier notifications are dropped.
    if (!sender || !m_userName) return;
    const std::string& name = sender->GetName();
    if (msg.sType == "click") {
        if (name == "closebtn") {
            Quit();
        } else if (name == "minbtn") {
            Widget()->showMinimized();
        } else if (name == "menubtn") {
            PostMessage(WM_LOGIN_MENU);
        } else if (name == "loginBtn") {
            StartLogin();
        } else if (name == "createuser") {
            // Posted, so the dialog closes from a later message and not inside the button's own
            // notification.
            PostMessage(WM_LOGIN_OPEN_REGISTER);
        } else if (name == "forgetpwd") {
            PostMessage(WM_LOGIN_OPEN_FORGET_PASSWORD);
        } else if (name == "userpwd_edit_btn") {
            m_password->SetPasswordMode(true);
            m_passwordHint->SetVisible(false);
            m_password->Input()->setFocus();
        } else if (name == "clean_username_bnt") {
            m_userName->SetText("");
            m_password->SetText("");
            g_pUserInfo->Clear();
        }
    } else if (msg.sType == "selectchanged" && !m_loading) {
        // Keeps the rule that automatic login implies a kept password: turning it on also turns
        // keeping on, and turning keeping off also turns it off. Each line reacts to one
        // direction, so they don't trigger each other endlessly.
        if (sender == m_autoLogin && m_autoLogin->IsSelected()) m_keepPassword->Selected(true);
        if (sender == m_keepPassword && !m_keepPassword->IsSelected()) m_autoLogin->Selected(false);
    } else if (msg.sType == "setfocus") {
        if (sender == m_userName) {
            const std::string text = m_userName->GetText();
            if (text.empty() || text == kUserNameHint) m_userName->SetText("");
            m_userName->SetTextColor(0);
        } else if (sender == m_password) {
            const std::string text = m_password->GetText();
            if (text.empty() || text == kPasswordHint) m_password->SetText("");
            // The hint lies over the field: it goes while the field has the focus.
            m_passwordHint->SetVisible(false);
        }
    } else if (msg.sType == "killfocus") {
        if (sender == m_userName) {
            const std::string text = m_userName->GetText();
            if (text.empty() || text == kUserNameHint) {
                ShowUserNameHint();
                ClearPassword();
            } else if (IsAllDigits(text)) {
                if (text != m_rememberedName) ClearPassword();
                m_userName->SetTextColor(0);
                m_rememberedName = text;
            }
        } else if (sender == m_password) {
            const std::string text = m_password->GetText();
            m_passwordHint->SetVisible(text.empty() || text == kPasswordHint);
        }
    } else if (msg.sType == "textchanged") {
        // m_rememberedName isn't updated here, so with "1001" remembered, deleting one digit
        // clears the password and typing the digit again doesn't bring it back.
        if (sender == m_userName && m_userName->GetText() != m_rememberedName) ClearPassword();
        if (sender == m_password && !m_password->GetText().empty()) m_passwordHint->SetVisible(false);
    } else if (msg.sType == "return") {
        if (sender == m_userName || sender == m_password) StartLogin();
    }
}

LRESULT CLoginDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_ESCAPE) {
        bHandled = true;
        Quit();
    } else if (wParam == VK_RETURN) {
        bHandled = true;
        StartLogin();
    }
    return 0;
}

LRESULT CLoginDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Starts as handled; breaking out of the switch resets it, so WM_DESTROY is cleaned up here
    // and still reported as unhandled.
    handled = true;
    switch (uMsg) {
    case WM_SERVICE_NOTICE: {
        auto* notice = reinterpret_cast<Notice*>(lParam);
        // The message carries a reference to the notice, so it is released here even when the
        // controls are missing and nobody reads it.
        if (m_userName) OnNotice(static_cast<int>(wParam), *notice);
        notice->Release();
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved, so 0xF063 has to be masked to match
        // SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) != SC_CLOSE) break;
        Quit();
        return 0;
    case WM_LOGIN_OPEN_MAIN:
        OpenMainFrame();
        return 0;
    case WM_LOGIN_OPEN_REGISTER:
        LeaveFor(&CLoginDialog::OpenRegister);
        return 0;
    case WM_LOGIN_OPEN_FORGET_PASSWORD:
        LeaveFor(&CLoginDialog::OpenForgetPassword);
        return 0;
    case WM_LOGIN_MENU:
        return 0;
    case WM_DESTROY:
        UnregisterNotices();
        break;
    default:
        break;
    }
    handled = false;
    return 0;
}

void CLoginDialog::OnDiscardMessage(UINT uMsg, WPARAM, LPARAM lParam) {
    // A notice whose message is never handled still holds its reference, which would leak without
    // this.
    if (uMsg == WM_SERVICE_NOTICE) reinterpret_cast<Notice*>(lParam)->Release();
}

void CLoginDialog::OnNotice(int type, const Notice& notice) {
    EnableLoginButtons(true);
    switch (type) {
    case NOTICE_LOGIN_SUCCESS:
        // The buttons go off again until the main frame replaces the dialog. Opening it is posted,
        // so the caller can release the notice before the window closes.
        EnableLoginButtons(false);
        PostMessage(WM_LOGIN_OPEN_MAIN);
        break;
    case NOTICE_LOGIN_FAILED:
    case NOTICE_GET_ACCOUNT_FAILED:
        OnLoginFailed(notice.code, notice.text);
        break;
    case NOTICE_DOWNLOAD_FILE_SUCCESS:
        // Downloads of other files can arrive here too; the path in extra singles out the user's
        // own avatar.
        if (!m_avatarPath.empty() && notice.extra == m_avatarPath) SetAvatar(m_avatarPath);
        break;
    case NOTICE_DOWNLOAD_FILE_FAILED:
        SetDefaultAvatar();
        break;
    default:
        break;
    }
}

void CLoginDialog::OnLoginFailed(int code, const std::string& text) {
    if (code == kAccountNotActivated) {
        const int answer = MessageBox(GetHWND(), "账号未激活，是否现在激活？", "提示",
                                      MB_OKCANCEL | MB_ICONINFORMATION);
        if (answer != static_cast<int>(IDOK)) return;
        const std::string userName = g_pUserInfo->userName;
        const std::string password = g_pUserInfo->password;
        UnregisterNotices();
        Close();
        if (const auto& open = LoginHandOverTable().openBindNumber) open(userName, password);
        return;
    }
    // Code 0 keeps the typed password; another code clears it, so the user must enter it again.
    if (code != 0) ClearPassword();
    const std::string message = FormatString("登录失败,请重试,描述:%s,原因值:%d", text.c_str(), code);
    MessageBox(GetHWND(), message.c_str(), "提示", MB_OK | MB_ICONERROR);
}

void CLoginDialog::OpenMainFrame() {
    if (g_pMainFrame) return;
    UnregisterNotices();
    Close();
    auto* frame = new CMainFrameWnd();
    if (!frame->CreateAndShow()) delete frame;
}

void CLoginDialog::Quit() {
    UnregisterNotices();
    Close();
    // Ends the application's message loop, which LeaveFor and OpenMainFrame leave running for the
    // next window.
    PostQuitMessage(0);
}

void CLoginDialog::LeaveFor(void (CLoginDialog::*next)()) {
    // Notices are off before the next window opens, so they no longer reach this one. The member
    // passed in runs on this object after Close, so the object must outlive that call.
    UnregisterNotices();
    Close();
    (this->*next)();
}

void CLoginDialog::OpenRegister() {
    if (const auto& open = LoginHandOverTable().openRegister) open();
}

void CLoginDialog::OpenForgetPassword() {
    if (const auto& open = LoginHandOverTable().openForgetPassword) open();
}

}  // namespace veltro
