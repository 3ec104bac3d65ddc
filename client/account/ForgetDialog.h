// The password-reset window ("UIFindPwdBackFrame", "forgetpwd.xml"): asks for an SMS code for the
// account's mobile number, then sends the reset with the code and the new password; on success or
// when the user leaves it returns to the login window. One exists at a time (`Current`).
#pragma once

#include <string>

#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"

class Notice;

namespace veltro {

class CForgetDialog : public CServiceWindow {
public:
    CForgetDialog();
    ~CForgetDialog() override;
    static CForgetDialog* Current();

    void Notify(ui::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    int CodeState() const { return m_codeState; }

protected:
    const char* GetWindowClassName() const override { return "UIFindPwdBackFrame"; }
    const char* SkinFile() const override { return "forgetpwd.xml"; }
    void InitWindow() override;
    LRESULT OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) override;

private:
    void AskForCode();
    void StartCountdown();
    void EndCountdown();
    void OnTick();
    void OnConfirm();
    void Reset();
    void OnNotice(int type, const Notice& notice) override;
    void OnFocus(const std::string& name, bool gaining);
    void LeaveToLogin();

    NoticeSubscription m_notices;
    int m_codeState = 0;
    std::string m_account;
    std::string m_password;
    std::string m_code;
    int m_remaining = 120;
    bool m_left = false;
};

}  // namespace veltro
