// The exit confirmation ("CExitconfirmDlg", "exitconfirm.xml"): what the main window's close
// button does (hide to the tray or quit), optionally remembered in the user record. Reports the
// choice (11032 / 11031) and its own close (11051) to "UIMainFrame".
#pragma once

#include "client/common/ServiceWindow.h"

namespace veltro {

class CExitconfirmDlg : public CServiceWindow {
public:
    void Notify(TNotifyUI& msg) override;

protected:
    const char* GetWindowClassName() const override { return "CExitconfirmDlg"; }
    const char* SkinFile() const override { return "exitconfirm.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void OnOptionClicked(const std::string& name);
    void Confirm();
};

}  // namespace veltro
