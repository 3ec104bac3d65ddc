// What the registration and password-reset windows share: their notice subscription, the
// one-second countdown timer (id 1) handed to OnTick, the way back to the login window (11024:
// withdraw the notices, close, open the login window; posted by "closebtn" and Escape), and the
// system close command, which withdraws the notices and quits the program. GUI thread only.
#pragma once

#include "client/common/NoticeSubscription.h"
#include "client/common/ServiceWindow.h"

namespace veltro {

class CAccountWindow : public CServiceWindow {
public:
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // Focus changes to OnFocusChange; "closebtn", "minbtn" and "pwd_edit_btn" (password mode,
    // button hidden, field focused); other clicks to OnClick.
    void Notify(TNotifyUI& msg) override;

protected:
    static constexpr uintptr_t kCountdownTimerId = 1;

    virtual void OnTick() {}
    virtual void OnFocusChange(const std::string&, bool) {}
    virtual void OnClick(const std::string&) {}
    // The password field "pwd_edit" while it is empty or shows `hint`: focus gained empties it
    // and hides "pwd_edit_btn", focus lost shows the button again. True when it was empty.
    bool PasswordFocus(const std::string& hint, bool gaining);
    // The window's own keys before the shared ones; set handled to answer.
    virtual void OnKey(WPARAM, bool& handled) { handled = false; }
    LRESULT OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;

    void StartTimer();
    void StopTimer();
    void LeaveToLogin();

    NoticeSubscription m_notices;

private:
    bool m_left = false;
};

}  // namespace veltro
