// The registration window ("UIRegistFrame", "regist.xml"): takes an offered video number, a mobile
// number and a password, registers, then activates the number with the SMS code; on success or
// when the user leaves it returns to the login window. One exists at a time (`Current`).
#pragma once

#include <string>

#include "client/account/AccountWindow.h"

class Notice;

namespace veltro {

class CRegistDialog : public CAccountWindow {
public:
    CRegistDialog();
    ~CRegistDialog() override;
    static CRegistDialog* Current();


protected:
    const char* GetWindowClassName() const override { return "UIRegistFrame"; }
    const char* SkinFile() const override { return "regist.xml"; }
    void InitWindow() override;

private:
    void AskForNumber();
    void StartCountdown();
    void StopCountdown();
    void OnTick() override;
    void OnRegisterClicked();
    void Register();
    void Activate();
    void ResendCode();
    void OnNotice(int type, const Notice& notice) override;
    void ShowPoint(const std::string& text);
    // Empties `field` and gives it `hint`, drawn grey while the field stays empty.
    void ShowHint(const char* field, const char* hint);
    // Every focus change tests the number and code fields again, and the password field.
    void OnFocusChange(const std::string& focused, bool gaining) override;
    void OnClick(const std::string& name) override;

    std::string m_offered;
    std::string m_failText;
    std::string m_code;
    std::string m_mobile;
    std::string m_password;
    int m_activation = 0;
    int m_remaining = 120;
    bool m_timerRunning = false;
};

}  // namespace veltro
