// The password-reset window ("UIFindPwdBackFrame", "forgetpwd.xml"): asks for an SMS code for the
// account's mobile number, then sends the reset with the code and the new password; on success or
// when the user leaves it returns to the login window. One exists at a time (`Current`).
#pragma once

#include <string>

#include "client/account/AccountWindow.h"

class Notice;

namespace veltro {

class CForgetDialog : public CAccountWindow {
public:
    CForgetDialog();
    ~CForgetDialog() override;
    static CForgetDialog* Current();

    int CodeState() const { return m_codeState; }

protected:
    const char* GetWindowClassName() const override { return "UIFindPwdBackFrame"; }
    const char* SkinFile() const override { return "forgetpwd.xml"; }
    void InitWindow() override;

private:
    void AskForCode();
    void StartCountdown();
    void EndCountdown();
    void OnTick() override;
    void OnConfirm();
    void Reset();
    void OnKey(WPARAM key, bool& handled) override;
    void OnNotice(int type, const Notice& notice) override;
    void OnFocusChange(const std::string& name, bool gaining) override;
    void OnClick(const std::string& name) override;

    int m_codeState = 0;
    std::string m_account;
    std::string m_password;
    std::string m_code;
    int m_remaining = 120;
};

}  // namespace veltro
