// CLoginDialog: the login window (class "UILoginFrame", skin "login.xml"). It shows the saved user
// (g_pUserInfo) and avatar, takes the account and password, logs in through the account service
// and hands over to the main window on notice 1. Closing it quits the program.
//
// Notices: 1, 2, 40, 41 and 22 (the account information that completes a login failed: handled
// as a failed login, so the buttons come back). They are registered on creation and withdrawn on
// every way out (quit, hand-over to the main window or an account window, destruction).
// Private messages: 11024 registration, 11026 password reset, 11027 menu (nothing), 11028 main
// window. GUI thread only; create with new (the final message deletes it).
#pragma once

#include <string>

#include "client/frame/SkinWindow.h"

class Notice;

namespace lumavo::winmsg {
class IWindow;
}
namespace lumavo::ui {
class CButtonUI;
class CEditUI;
class COptionUI;
}

namespace veltro {

inline constexpr UINT WM_LOGIN_OPEN_REGISTER = 11024;
inline constexpr UINT WM_LOGIN_OPEN_FORGET_PASSWORD = 11026;
inline constexpr UINT WM_LOGIN_MENU = 11027;
inline constexpr UINT WM_LOGIN_OPEN_MAIN = 11028;

inline constexpr const char* kUserNameHint = "输入视频号/手机号";
inline constexpr const char* kPasswordHint = "输入密码";
inline constexpr uint32_t kHintTextColour = 0xA7A6AA;

class CLoginDialog : public CSkinWindow {
public:
    // Modes: 0 auto login as the saved user asks, 1 never by itself, 2 at once.
    static constexpr int kModeNormal = 0;
    static constexpr int kModeNoAutoLogin = 1;
    static constexpr int kModeLoginNow = 2;

    explicit CLoginDialog(int mode) : m_mode(mode) {}
    ~CLoginDialog() override;

    // Creates the first login window as the start-up does (no owner, "Lumavo", style 0x81),
    // centred and shown.
    bool CreateAndShow(HWND parent = nullptr, const char* title = "Lumavo");

protected:
    const char* GetWindowClassName() const override { return "UILoginFrame"; }
    const char* SkinFile() const override { return "login.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void RegisterNotices();
    void UnregisterNotices();
    void LoadSavedUser();
    bool Validate();
    void StartLogin();
    void EnableLoginButtons(bool enable);
    // Empties the name field: its grey hint shows.
    void ShowUserNameHint();
    void ClearPassword();
    void SetAvatar(const std::string& path);
    void SetDefaultAvatar();
    void OnNotice(int type, const Notice& notice);
    void OnLoginFailed(int code, const std::string& text);
    void OpenMainFrame();
    void Quit();
    void LeaveFor(void (CLoginDialog::*next)());
    void OpenRegister();
    void OpenForgetPassword();

    int m_mode;
    lumavo::winmsg::IWindow* m_queue = nullptr;  // our reference while registered
    bool m_registered = false;
    bool m_loading = false;  // no check-box coupling while the saved user is shown
    std::string m_rememberedName;
    std::string m_avatarPath;
    CEditUI* m_userName = nullptr;
    CEditUI* m_password = nullptr;
    CButtonUI* m_passwordHint = nullptr;
    CButtonUI* m_userLogo = nullptr;
    COptionUI* m_keepPassword = nullptr;
    COptionUI* m_autoLogin = nullptr;
    CButtonUI* m_loginButton = nullptr;
    CButtonUI* m_createUser = nullptr;
    CButtonUI* m_forgetPassword = nullptr;
};

}  // namespace veltro
