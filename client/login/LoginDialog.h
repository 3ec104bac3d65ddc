// CLoginDialog: the login window (class "UILoginFrame", skin "login.xml"). It shows the saved
// user, takes the account and password, logs in through the account service and hands over to
// the main window on notice 1. Closing it quits the program.
#pragma once

#include "client/frame/SkinWindow.h"

namespace veltro {

class CLoginDialog : public CSkinWindow {
public:
    // Modes: 0 auto login as the saved user asks, 1 never by itself, 2 at once.
    static constexpr int kModeNormal = 0;
    static constexpr int kModeNoAutoLogin = 1;
    static constexpr int kModeLoginNow = 2;

    explicit CLoginDialog(int mode) : m_mode(mode) {}

protected:
    const char* GetWindowClassName() const override { return "UILoginFrame"; }
    const char* SkinFile() const override { return "login.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

private:
    int m_mode;
};

}  // namespace veltro
