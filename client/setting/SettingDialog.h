// CSettingDialog: the settings window ("UISettingFrame", skin "setting.xml"), modal, one at a
// time. Tab 1 the profile (nickname, gender, introduction, avatar), tab 2 the password change,
// tab 4 the autostart entry; "saveBtn" saves the current tab. Profile saves go to the account
// service, whose notices (17, 18, 23-26, 38-41) arrive as WM_SERVICE_NOTICE; the window keeps
// g_pUserInfo in step and asks the main window to show the new profile through its hooks.
// UI thread.
#pragma once

#include <functional>
#include <string>

#include "client/common/WindowNotices.h"
#include "client/frame/SkinWindow.h"

namespace veltro {

inline constexpr UINT WM_SETTING_LOGOUT = 11030;
inline constexpr UINT WM_SETTING_REFRESH_OWN_INFO = 11040;
inline constexpr UINT WM_SETTING_STORED = 11043;
inline constexpr UINT WM_SETTING_MENU = 11027;

// What the settings window asks of the main window.
struct SettingHooks {
    std::function<void()> refreshOwnInfo;    // CMainFrameWnd::RefreshOwnInfo
    std::function<void()> logoutAndRestart;  // CMainFrameWnd::LogoutAndRestart
};

class CSettingDialog : public CSkinWindow {
public:
    // The opener: brings an open settings window to the front, else creates one owned by
    // `owner`, centred, and runs it modally.
    static void Open(HWND owner, SettingHooks hooks);
    // Creates the window (shown, not modal); null when one is open.
    static CSettingDialog* CreateShown(HWND owner, SettingHooks hooks);
    static CSettingDialog* Current() { return s_current; }

    int CurrentTab() const { return m_tab; }
    int ReportStage() const { return m_stage; }

protected:
    explicit CSettingDialog(SettingHooks hooks) : m_hooks(std::move(hooks)) {}
    ~CSettingDialog() override;
    const char* GetWindowClassName() const override { return "UISettingFrame"; }
    const char* SkinFile() const override { return "setting.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowTab(int tab);
    void ShowAvatar(const std::string& path);
    void OnNotice(int type, int code, const std::string& text, const std::string& extra);
    void Report(int notice);
    bool ProfileChanged();
    bool AvatarChanged() const;
    bool AutoStartChanged() const;
    bool PasswordEntered();
    void SaveProfile();
    void SavePassword();
    void SaveAutoStart();
    void ChooseAvatar();
    void StoreIntoRecord();
    void CloseWindow();
    int Info(const char* text, UINT icon);

    std::string Text(CControlUI* control) const;
    int Gender() const;
    bool AutoStartSelected() const;

    static CSettingDialog* s_current;
    SettingHooks m_hooks;
    CControlUI* m_tabs[4] = {};
    CControlUI* m_pages[4] = {};
    CControlUI* m_logo = nullptr;
    CControlUI* m_nickText = nullptr;
    CControlUI* m_nickEdit = nullptr;
    CControlUI* m_sexCombo = nullptr;
    CControlUI* m_descriptionEdit = nullptr;
    CControlUI* m_signatureEdit = nullptr;
    CControlUI* m_oldPwd = nullptr;
    CControlUI* m_newPwd = nullptr;
    CControlUI* m_confirmPwd = nullptr;
    CControlUI* m_autoStart = nullptr;
    CWindowNotices m_notices;

    int m_tab = 1;
    int m_stage = 0;
    std::string m_baseNick, m_baseSignature, m_sentNick, m_sentSignature;
    int m_baseGender = 0, m_sentGender = 0;
    bool m_baseAutoStart = false;
    bool m_nickBlank = false, m_saveFailed = false;
    bool m_nickSaved = false, m_signatureSaved = false, m_avatarUploaded = false;
    std::string m_localAvatar;
    std::string m_uploadedUrl;
};

}  // namespace veltro
