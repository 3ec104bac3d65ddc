// The number-binding window ("UIBindKeloDialog", "bindkelo.xml"): activates an account that is not
// activated by binding an offered video number to it, then hands over to a new login window (mode
// 2 logs in at once after a success, mode 1 waits after a failure). At most 10 number requests.
#pragma once

#include <string>

#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"

class Notice;

namespace veltro {

class CBindKeloDialog : public CServiceWindow {
public:
    CBindKeloDialog(std::string account, std::string password);

    void Notify(ui::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

protected:
    const char* GetWindowClassName() const override { return "UIBindKeloDialog"; }
    const char* SkinFile() const override { return "bindkelo.xml"; }
    void InitWindow() override;

private:
    void FetchNumber();
    void AskToQuit();
    void OnNotice(int type, const Notice& notice) override;
    void HandOverToLogin(int mode);

    NoticeSubscription m_notices;
    std::string m_account;
    std::string m_password;
    std::string m_offered;
    int m_fetchesLeft = 10;
};

}  // namespace veltro
