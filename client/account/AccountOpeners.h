// The openers of the account windows. The login window's hand-overs: "createuser" (11024) opens
// the registration window, "forgetpwd" (11026) the password-reset window, a login refused with
// -109 and confirmed opens the number-binding window. GUI thread only.
#pragma once

#include <string>

#include "platform/ui/UiTypes.h"

namespace veltro {

// Registration window: modal dialog "Lumavo", centred, the caller stored as owner. False (and
// the caller closed) when the window cannot be created.
bool OpenRegisterWindow(lumavo::ui::HWND caller);
// Password-reset window, in the same way.
bool OpenForgetPasswordWindow(lumavo::ui::HWND caller);
// Number-binding window for the account and password: no parent, "激活", style 0x81, centred
// and shown (not modal).
bool OpenBindKeloWindow(const std::string& account, const std::string& password);
// The login window after a binding: no parent, "登录", style 0x81, centred, modal, in `mode`
// (2 logs in at once, 1 waits for the user). Returns when it has closed.
void RunLoginWindowAfterBinding(int mode);
// Fills the login window's hand-overs (LoginHandOvers.h) with the three openers above.
void InstallAccountHandOvers();
// The login window as the account windows open it when they leave: modal dialog "Lumavo",
// centred, mode 0.
void OpenLoginWindow(lumavo::ui::HWND caller);

}  // namespace veltro
