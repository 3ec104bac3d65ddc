// The video-service expiry reminder ("UIExpiredDialog", "accountexpired.xml"): shows the text the
// main window gives, and offers to recharge (1005) or ignore. Reports its close (1004).
#pragma once

#include <string>

#include "client/common/ServiceWindow.h"

namespace veltro {

class CExpired : public CServiceWindow {
public:
    explicit CExpired(std::string info) : m_info(std::move(info)) {}
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "UIExpiredDialog"; }
    const char* SkinFile() const override { return "accountexpired.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;

private:
    std::string m_info;
};

}  // namespace veltro
