// The recharge window ("UIRechargeDialog", "recharge.xml"): shows the state of the video-service
// order and recharges it with a 20-digit card number. Reports its close (1002).
#pragma once

#include <string>

#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"

namespace veltro {

// The 20 digits of a card number typed plain or as five groups of four with one separator
// between groups (blanks around are dropped); empty for anything else.
std::string CardNumberDigits(const std::string& typed);

class CRechargeDialog : public CServiceWindow {
public:
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIRechargeDialog"; }
    const char* SkinFile() const override { return "recharge.xml"; }
    void InitWindow() override;
    void OnNotice(int type, const Notice& notice) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void Charge();

    NoticeSubscription m_notices;
};

}  // namespace veltro
