/*
 * Runs the settings window: it finds its controls by name, fills them from g_pUserInfo and saves
 * the current tab on request. Profile and password changes go out through the account service; the
 * answers come back as WM_SERVICE_NOTICE, and OnNotice updates the record and posts follow-up
 * messages to the window itself. Whether something changed is decided by comparing the controls
 * with remembered values, so those must be taken after the controls are filled. s_current marks
 * the one open window and is released as it closes.
 */
#include "client/setting/SettingDialog.h"

#include <filesystem>
#include <system_error>

#include "biz/include/IAccountService.h"
#include "biz/include/INoticeService.h"
#include "client/biz/BizExports.h"
#include "client/common/ImagePaths.h"
#include "client/common/SystemHelpers.h"
#include "client/common/TextHelpers.h"
#include "client/common/Md5Hex.h"
#include "client/setting/SettingRules.h"
#include "client/user/BeanUserInfo.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/ClassPublisher.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"

namespace veltro {

namespace {

// The service notices registered in InitWindow and sorted out in OnNotice; a new case there needs
// its notice listed here as well.
constexpr int kSettingNotices[] = {NOTICE_UPLOAD_FILE_SUCCESS,      NOTICE_UPLOAD_FILE_FAILED,
                                   NOTICE_DOWNLOAD_FILE_SUCCESS,    NOTICE_DOWNLOAD_FILE_FAILED,
                                   NOTICE_SET_ACCOUNT_SUCCESS,      NOTICE_SET_ACCOUNT_FAILED,
                                   NOTICE_SET_ATTR_APP_SUCCESS,     NOTICE_SET_ATTR_APP_FAILED,
                                   NOTICE_CHANGE_PASSWORD_SUCCESS, NOTICE_CHANGE_PASSWORD_FAILED};
// Index i belongs to tab i + 1, so "automaticStartBtn" at index 3 is tab 4. The order must match
// kPageNames, because ShowTab uses one index for a tab and its page.
constexpr const char* kTabNames[4] = {"dataBtn", "pwdBtn", "parameterBtn", "automaticStartBtn"};
constexpr const char* kPageNames[4] = {"ui_personal_information", "ui_pwd_change", "ui_parameter_settings",
                                       "ui_automaticStart"};
constexpr const char* kTabClickedImage = "setting_tabbtn_clicked.png";
constexpr UINT kSettingMinimize = 0xF020;  // SC_MINIMIZE
// Passed as both width and height to ResizeImageFile, so the avatar is asked for as a square.
constexpr int kAvatarSide = 120;

// The open-file dialog's first folder: "Record/" of the current folder, else the home folder.
std::string AvatarDialogFolder() {
    std::error_code ec;
    // Both filesystem calls take the error code, so a missing or unreadable folder leads to the
    // HOME fallback instead of an exception.
    const std::filesystem::path record = std::filesystem::current_path(ec) / "Record";
    if (!ec && std::filesystem::is_directory(record, ec)) return record.string() + "/";
    // getenv gives null when HOME is unset, and a std::string must not be built from null.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

}  // namespace

// Set by CreateShown before the window exists; cleared by a failed Create, CloseWindow, WM_DESTROY
// or the destructor.
CSettingDialog* CSettingDialog::s_current = nullptr;

void CSettingDialog::Open(HWND owner, SettingHooks hooks) {
    if (s_current) {
        s_current->SendMessage(WM_KIT_SHOWANDRAISE);
        return;
    }
    // Null here means the window could not be created, and the modal loop is then not entered.
    if (CSettingDialog* dialog = CreateShown(owner, std::move(hooks))) dialog->ShowModal();
}

CSettingDialog* CSettingDialog::CreateShown(HWND owner, SettingHooks hooks) {
    if (s_current) return nullptr;
    auto* dialog = new CSettingDialog(std::move(hooks));
    // Set before Create, so a second call that arrives while the window is being built already
    // finds the place taken.
    s_current = dialog;
    // On failure the object is freed here, the place is cleared for a later attempt, and the
    // owner, if there is one, is asked to close.
    if (!dialog->Create(owner, "Lumavo", UI_WNDSTYLE_DIALOG, 0)) {
        // The caller cannot go on without its settings window.
        s_current = nullptr;
        delete dialog;
        if (owner) lumavo::ui::PostMessage(owner, WM_CLOSE);
        return nullptr;
    }
    dialog->CenterWindow();
    dialog->ShowWindow(true, true);
    return dialog;
}

CSettingDialog::~CSettingDialog() {
    // CloseWindow may have released the place earlier and a newer window may hold it by now, so it
    // is cleared only while it still names this object.
    if (s_current == this) s_current = nullptr;
}

// A control the skin lacks reads as an empty string, so callers need no null test of their own.
std::string CSettingDialog::Text(CControlUI* control) const { return control ? control->GetText() : std::string(); }

// Gives 1 when the second combo entry is selected, else 0; no selection, a missing control or one
// of another type also counts as 0.
int CSettingDialog::Gender() const {
    auto* combo = dynamic_cast<CComboUI*>(m_sexCombo);
    return combo && combo->GetCurSel() == 1 ? 1 : 0;
}

bool CSettingDialog::AutoStartSelected() const {
    auto* option = dynamic_cast<COptionUI*>(m_autoStart);
    return option && option->IsSelected();
}

// Looks up the controls, registers for the notices, fills the controls from the record and takes
// the comparison values last. A control missing from the skin stays null, which later uses test
// for.
void CSettingDialog::InitWindow() {
    for (int i = 0; i < 4; ++i) {
        m_tabs[i] = m_pm.FindControl(kTabNames[i]);
        m_pages[i] = m_pm.FindControl(kPageNames[i]);
    }
    m_logo = m_pm.FindControl("logo");
    m_nickText = m_pm.FindControl("usernickname_text");
    m_nickEdit = m_pm.FindControl("usernickname_edit");
    m_sexCombo = m_pm.FindControl("sex_combo");
    m_descriptionEdit = m_pm.FindControl("description_edit");
    m_signatureEdit = m_pm.FindControl("usersignature_edit");
    m_oldPwd = m_pm.FindControl("userpwd_edit");
    m_newPwd = m_pm.FindControl("usernewpwd_edit");
    m_confirmPwd = m_pm.FindControl("userconfirmpwd_edit");
    m_autoStart = m_pm.FindControl("automatic_btn");
    if (CControlUI* line = m_pm.FindControl("lineBtn")) line->SetMouseEnabled(false);
    // Tab 3 stays hidden, and Notify has no branch for it, so m_tab only takes the values 1, 2 and
    // 4.
    if (m_tabs[2]) m_tabs[2]->SetVisible(false);
    // The entries are added only when the skin supplied none, so they cannot appear twice. Their
    // order matters: Gender reads index 1 as "女".
    if (auto* combo = dynamic_cast<CComboUI*>(m_sexCombo); combo && combo->GetCount() == 0) {
        combo->AddString("男");
        combo->AddString("女");
    }
    // The skin decides which edit type the control has, so both casts are tried and a failed one
    // is skipped.
    if (auto* description = dynamic_cast<CRichEditUI*>(m_descriptionEdit)) description->SetReadOnly(true);
    if (auto* description = dynamic_cast<CEditUI*>(m_descriptionEdit)) description->SetReadOnly(true);
    ShowTab(1);

    m_notices.Register(*this, {std::begin(kSettingNotices), std::end(kSettingNotices)});

    if (g_pUserInfo) {
        const CBeanUserInfo& user = *g_pUserInfo;
        if (auto* combo = dynamic_cast<CComboUI*>(m_sexCombo)) combo->SelectItem(user.sexCombo ? 1 : 0);
        if (CControlUI* account = m_pm.FindControl("useraccount_text")) account->SetText(user.keloNum);
        // A user without a nickname sees the account number. It also becomes the comparison value
        // below, so leaving the field alone does not count as a change.
        const std::string nick = user.nickName.empty() ? user.keloNum : user.nickName;
        if (m_nickText) m_nickText->SetText(nick);
        if (m_nickEdit) m_nickEdit->SetText(nick);
        if (m_descriptionEdit) m_descriptionEdit->SetText(user.signature);
        if (m_signatureEdit) m_signatureEdit->SetText(user.signature);
        if (CControlUI* tel = m_pm.FindControl("usertel_text")) {
            tel->SetText("(" + user.telNum + ")");
            tel->SetVisible(!user.telNum.empty());
        }
        ShowAvatar(CImagePaths::Instance().MakeAvatarPath(user.logServerUrl, user.userId));
        m_localAvatar = user.logUrl;
        // Starts equal to the record's URL, so AvatarChanged stays false until an upload brings a
        // different one.
        m_uploadedUrl = user.logServerUrl;
    }
    // The option shows the entry itself: a logout forgets the record's flag, not the entry.
    if (auto* option = dynamic_cast<COptionUI*>(m_autoStart)) option->Selected(AutoStartInstalled());
    // Read back from the filled controls rather than from the record, so like is compared with
    // like even when there is no record. m_base keeps the loaded values and m_sent the last ones
    // sent; they start out equal.
    m_baseNick = m_sentNick = Text(m_nickEdit);
    m_baseSignature = m_sentSignature = Text(m_signatureEdit);
    m_baseGender = m_sentGender = Gender();
    m_baseAutoStart = AutoStartSelected();
}

// Tabs count from 1 and the arrays from 0: ShowTab(4) marks index 3, shows "ui_automaticStart" and
// hides the other three pages. The m_tab set here decides what "saveBtn" saves.
void CSettingDialog::ShowTab(int tab) {
    for (int i = 0; i < 4; ++i) {
        const bool current = i + 1 == tab;
        if (m_tabs[i]) m_tabs[i]->SetBkImage(current ? kTabClickedImage : "");
        if (m_pages[i]) m_pages[i]->SetVisible(current);
    }
    m_tab = tab;
}

void CSettingDialog::ShowAvatar(const std::string& path) {
    CPaintManagerUI::ReloadSkin();
    if (path.empty() || !m_logo) return;
    const auto attr = CImagePaths::Instance().MakeImageAttr(path);
    if (!attr) return;
    m_logo->SetBkImage(*attr);
    // A button has a separate image for each state, so the three are set together; otherwise the
    // old picture could return on hover or press.
    if (auto* button = dynamic_cast<CButtonUI*>(m_logo)) {
        button->SetNormalImage(*attr);
        button->SetHotImage(*attr);
        button->SetPushedImage(*attr);
    }
}

int CSettingDialog::Info(const char* text, UINT icon) { return MessageBox(GetHWND(), text, "提示", MB_OK | icon); }

// A blank nickname also returns true, with m_nickBlank set: SaveProfile then gets past its
// nothing-to-save test and can refuse the name, and the close button asks before leaving.
bool CSettingDialog::ProfileChanged() {
    const std::string nick = Text(m_nickEdit);
    const std::string signature = Text(m_signatureEdit);
    const int gender = Gender();
    if (nick.empty() || IsAllBlank(nick)) {
        m_nickBlank = true;
        return true;
    }
    m_nickBlank = false;
    // After a failed save the sent values no longer stand for stored ones, so the loaded ones are
    // compared instead. With "A" loaded and "B" sent but refused, a field still holding "B" counts
    // as changed and can be sent again.
    if (m_saveFailed) return nick != m_baseNick || signature != m_baseSignature || gender != m_baseGender;
    return nick != m_sentNick || signature != m_sentSignature || gender != m_sentGender;
}

// The upload notice replaces m_uploadedUrl, while the record's URL follows only in
// StoreIntoRecord; between those two moments the avatar counts as changed.
bool CSettingDialog::AvatarChanged() const {
    return !m_uploadedUrl.empty() && g_pUserInfo && m_uploadedUrl != g_pUserInfo->logServerUrl;
}

bool CSettingDialog::AutoStartChanged() const { return AutoStartSelected() != m_baseAutoStart; }

// Only result 0 means three empty fields, so a refused entry counts as unsaved input just like an
// acceptable one. Without a record the old password is compared with an empty one.
bool CSettingDialog::PasswordEntered() {
    return CheckPasswords(Text(m_oldPwd), Text(m_newPwd), Text(m_confirmPwd),
                          g_pUserInfo ? g_pUserInfo->password : std::string()) != 0;
}

// Copies the confirmed parts of the profile into g_pUserInfo. Each flag set by a notice releases
// its fields once and is then reset, so an unconfirmed part is left out; the record is saved in
// either case.
void CSettingDialog::StoreIntoRecord() {
    if (!g_pUserInfo) return;
    if (m_nickSaved) {
        g_pUserInfo->nickName = Text(m_nickEdit);
        // The gender has no flag of its own and is stored together with the nickname.
        g_pUserInfo->sexCombo = Gender() == 1;
        m_nickSaved = false;
    }
    if (m_signatureSaved) {
        g_pUserInfo->signature = Text(m_signatureEdit);
        m_signatureSaved = false;
    }
    if (m_avatarUploaded) {
        g_pUserInfo->logUrl = ToImageSource(m_localAvatar);
        g_pUserInfo->logServerUrl = ToImageSource(m_uploadedUrl);
        m_avatarUploaded = false;
    }
    g_pUserInfo->Save();
}

// ProfileChanged has to run before m_nickBlank is tested, because it sets that flag. A new avatar
// file gets its final name first; then nickname, signature, gender and URL go out in one
// SetAccount call, even if just one of them changed.
void CSettingDialog::SaveProfile() {
    const bool profile = ProfileChanged();
    const bool avatar = AvatarChanged();
    if (!profile && !avatar) {
        Info("没有需要保存的数据哦~", MB_ICONINFORMATION);
        return;
    }
    if (m_nickBlank) {
        Info("昵称不能为空，请重新输入", MB_ICONINFORMATION);
        return;
    }
    if (avatar && g_pUserInfo) {
        const auto target = FinalAvatarPath(CImagePaths::Instance().GetIconFolder(), g_pUserInfo->userId, m_uploadedUrl);
        std::error_code ec;
        if (target && target != m_localAvatar) {
            std::filesystem::copy_file(m_localAvatar, *target, std::filesystem::copy_options::overwrite_existing, ec);
        }
        // An unusable name or a failed copy shows a box but does not end the save: the account
        // request below is still sent.
        if (!target || ec) {
            MessageBox(GetHWND(), "更改头像失败", "提示", MB_OK);
        } else {
            std::filesystem::remove(m_localAvatar, ec);
            // The final path must be in place before StoreIntoRecord, which writes m_localAvatar
            // into the record.
            m_localAvatar = *target;
            StoreIntoRecord();
            // Posted, so the refresh hook runs from the message loop after this method has
            // returned.
            PostMessage(WM_SETTING_REFRESH_OWN_INFO);
        }
    }
    UserInfo info;
    info.nickname = Text(m_nickEdit);
    info.introduction = Text(m_signatureEdit);
    info.gender = Gender() == 1 ? "女" : "男";
    info.headUrl = m_uploadedUrl;
    if (IAccountService* account = bizlib::GetAccountSvc()) account->SetAccount(info);
    // Remembering what was sent makes a second click without edits report that there is nothing to
    // save.
    m_sentNick = info.nickname;
    m_sentSignature = info.introduction;
    m_sentGender = Gender();
}

void CSettingDialog::SavePassword() {
    const std::string newPassword = Text(m_newPwd);
    const int check = CheckPasswords(Text(m_oldPwd), newPassword, Text(m_confirmPwd),
                                     g_pUserInfo ? g_pUserInfo->password : std::string());
    // The check gives a text for results 0 to 9 and null for 10, so null is the permission to
    // send. The request carries the MD5 text of the new password, and its outcome arrives later as
    // a notice.
    if (const char* text = PasswordCheckText(check)) {
        Info(text, MB_ICONINFORMATION);
        return;
    }
    if (IAccountService* account = bizlib::GetAccountSvc()) account->ChangePassword(Md5Hex(newPassword));
}

void CSettingDialog::SaveAutoStart() {
    const bool selected = AutoStartSelected();
    if (selected == m_baseAutoStart) {
        Info("您没有修改选项，请选择后再尝试保存", MB_ICONINFORMATION);
        return;
    }
    m_baseAutoStart = selected;
    if (g_pUserInfo) {
        g_pUserInfo->autoStart = selected;
        g_pUserInfo->Save();
    }
    // SetAutoStart returns 0 on success. The result is known at once here, so this tab needs no
    // notice.
    Info(SetAutoStart(selected) == 0 ? "保存成功" : "保存失败", MB_ICONINFORMATION);
}

// The chosen file itself is left alone: a resized copy, "test.jpg" in the icon folder, is
// uploaded, and SaveProfile later copies it to a name made from the user id. The preview changes
// when the upload notice arrives.
void CSettingDialog::ChooseAvatar() {
    const std::string chosen = OpenFileDialog(GetHWND(), "选择头像（*.jpg） (*.jpg*)", AvatarDialogFolder());
    if (chosen.empty()) return;
    m_localAvatar = CImagePaths::Instance().GetIconFolder() + "test.jpg";
    if (ResizeImageFile(chosen, m_localAvatar, kAvatarSide, kAvatarSide) != 0) {
        Info("图片压缩时出现错误，请您稍后再重试", MB_ICONINFORMATION);
        return;
    }
    if (IAccountService* account = bizlib::GetAccountSvc()) account->UploadHeadImage(m_localAvatar);
}

// m_stage carries over from one notice to the next, which lets the second answer to a save take
// the first into account. A null text shows no box.
void CSettingDialog::Report(int notice) {
    const ReportStep step = NextReportStage(m_stage, notice);
    m_stage = step.stage;
    if (step.text) Info(step.text, step.error ? MB_ICONERROR : MB_ICONINFORMATION);
}

// Nickname and signature are confirmed by separate notices. Each case sets its own flag before
// calling StoreIntoRecord, which would otherwise skip the fields, and posts the refresh so that
// the hook runs later from the message loop.
void CSettingDialog::OnNotice(int type, int code, const std::string& text, const std::string& extra) {
    switch (type) {
        case NOTICE_SET_ACCOUNT_SUCCESS:
            m_nickSaved = true;
            if (m_nickText) m_nickText->SetText(m_sentNick);
            StoreIntoRecord();
            Report(type);
            PostMessage(WM_SETTING_REFRESH_OWN_INFO);
            PostMessage(WM_SETTING_STORED);
            break;
        case NOTICE_SET_ATTR_APP_SUCCESS:
            m_signatureSaved = true;
            if (m_descriptionEdit) m_descriptionEdit->SetText(m_sentSignature);
            StoreIntoRecord();
            Report(type);
            PostMessage(WM_SETTING_REFRESH_OWN_INFO);
            PostMessage(WM_SETTING_STORED);
            break;
        case NOTICE_SET_ACCOUNT_FAILED:
        case NOTICE_SET_ATTR_APP_FAILED:
            m_saveFailed = true;
            Report(type);
            break;
        case NOTICE_UPLOAD_FILE_SUCCESS:
            // The URL arrives in `extra` and is kept for the next profile save. The flag lets the
            // next StoreIntoRecord write both avatar paths.
            m_uploadedUrl = extra;
            m_avatarUploaded = true;
            ShowAvatar(m_localAvatar);
            break;
        case NOTICE_UPLOAD_FILE_FAILED:
            Info("上传失败", MB_ICONERROR);
            break;
        case NOTICE_CHANGE_PASSWORD_SUCCESS:
            Info("修改密码成功，请重新登录", MB_ICONINFORMATION);
            if (g_pUserInfo) {
                // The recorded password is out of date now, so it is cleared and both login flags
                // are switched off. This is saved before the logout message is posted.
                g_pUserInfo->password.clear();
                g_pUserInfo->autoLogin = false;
                g_pUserInfo->keepPswd = false;
                g_pUserInfo->Save();
            }
            PostMessage(WM_SETTING_LOGOUT);
            break;
        case NOTICE_CHANGE_PASSWORD_FAILED:
            Info(FormatString("code:%d, reason:%s", code, text.c_str()).c_str(), MB_ICONERROR);
            break;
        default:
            break;
    }
}

// Unregistering comes first, so that no further notice is aimed at a closing window. s_current is
// released at once, so a new settings window can be opened even before this object is destroyed.
void CSettingDialog::CloseWindow() {
    m_notices.Unregister();
    if (s_current == this) s_current = nullptr;
    Close(IDCANCEL);
}

void CSettingDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != "click" || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "dataBtn") {
        ShowTab(1);
    } else if (name == "pwdBtn") {
        ShowTab(2);
    } else if (name == "automaticStartBtn") {
        ShowTab(4);
    } else if (name == "minbtn") {
        SendMessage(WM_SYSCOMMAND, kSettingMinimize, 0);
    } else if (name == "menubtn") {
        PostMessage(WM_SETTING_MENU);
    } else if (name == "logo") {
        ChooseAvatar();
    } else if (name == "saveBtn") {
        if (m_tab == 1) SaveProfile();
        else if (m_tab == 2) SavePassword();
        else if (m_tab == 4) SaveAutoStart();
    } else if (name == "closebtn") {
        const bool avatar = AvatarChanged();
        // Each test runs (the profile test also sets the blank-nickname flag).
        const bool password = PasswordEntered();
        // SaveProfile and this branch share ProfileChanged, so a blank nickname also brings up the
        // question below.
        const bool profile = ProfileChanged();
        if (password || profile || avatar || AutoStartChanged()) {
            // Any answer but OK leaves the window open with its entries as they are.
            if (MessageBox(GetHWND(), "您还有未保存的信息没有处理，您确定退出么", "提示",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                return;
            }
            // Leaving gives up an uploaded but unsaved picture, so the user's own avatar is put
            // back first.
            if (avatar) ShowAvatar(CImagePaths::Instance().GetOwnAvatarPath());
        }
        CloseWindow();
    }
}

// Enter is marked handled without doing anything, so it presses no button. Escape goes straight to
// CloseWindow, without the question "closebtn" asks.
LRESULT CSettingDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        bHandled = true;
    } else if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        bHandled = true;
        CloseWindow();
    }
    return 0;
}

LRESULT CSettingDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (uMsg) {
        case WM_SERVICE_NOTICE:
            // lParam carries a pointer to the Notice. OnNotice works on references to its strings,
            // so Release must come after that call.
            if (auto* notice = reinterpret_cast<Notice*>(lParam)) {
                OnNotice(static_cast<int>(wParam), notice->code, notice->text, notice->extra);
                notice->Release();
            }
            return 0;
        case WM_SETTING_LOGOUT:
            // The settings window closes and gives up its place before the main window's logout
            // begins.
            CloseWindow();
            if (m_hooks.logoutAndRestart) m_hooks.logoutAndRestart();
            return 0;
        case WM_SETTING_REFRESH_OWN_INFO:
            if (m_hooks.refreshOwnInfo) m_hooks.refreshOwnInfo();
            return 0;
        case WM_SETTING_STORED:
        case WM_SETTING_MENU:
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of a system command itself, so they are masked off
            // before the comparison: 0xF063 becomes 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                CloseWindow();
                return 0;
            }
            break;
        // A window can be destroyed without passing through CloseWindow, so the cleanup is
        // repeated here. The message is then left unhandled, so that its normal processing goes
        // on.
        case WM_DESTROY:
            m_notices.Unregister();
            if (s_current == this) s_current = nullptr;
            break;
        default:
            break;
    }
    handled = false;
    return 0;
}

// A notice thrown away while still queued never reaches HandleCustomMessage, so it is released
// here instead.
void CSettingDialog::OnDiscardMessage(UINT uMsg, WPARAM, LPARAM lParam) {
    CWindowNotices::ReleaseDiscarded(uMsg, lParam);
}

}  // namespace veltro
