/*
 * Creates the registration, password-reset, number-binding and login windows and shows them
 * centred. Registration, reset and the normal login share one helper that runs them modally, so
 * these calls return after the window has closed; the binding window is only shown, and its call
 * returns at once. The functions delete a window themselves only when its creation fails.
 * InstallAccountHandOvers must run before the login window uses its table.
 */
#include "client/account/AccountOpeners.h"

#include "client/account/BindKeloDialog.h"
#include "client/account/ForgetDialog.h"
#include "client/account/RegistDialog.h"
#include "client/login/LoginDialog.h"
#include "client/login/LoginHandOvers.h"

namespace veltro {

namespace {

// Creates `window` as a modal dialog of `caller` and runs it; closes the caller when the window
// cannot be created.
bool RunAccountDialog(CWindowWnd* window, HWND caller) {
    if (!window->Create(caller, "Lumavo", UI_WNDSTYLE_DIALOG, 0)) {
        delete window;
        // Posting lets the caller close from its own message loop later, not in the middle of this
        // call.
        if (caller) PostMessage(caller, WM_CLOSE);
        return false;
    }
    window->CenterWindow();
    window->ShowModal();
    return true;
}

}  // namespace

bool OpenRegisterWindow(HWND caller) { return RunAccountDialog(new CRegistDialog(), caller); }

bool OpenForgetPasswordWindow(HWND caller) { return RunAccountDialog(new CForgetDialog(), caller); }

void OpenLoginWindow(HWND caller) { RunAccountDialog(new CLoginDialog(CLoginDialog::kModeNormal), caller); }

bool OpenBindKeloWindow(const std::string& account, const std::string& password) {
    auto* window = new CBindKeloDialog(account, password);
    if (!window->Create(nullptr, "激活", kPlainWindowStyle, 0)) {
        delete window;
        return false;
    }
    window->CenterWindow();
    window->ShowWindow();
    return true;
}

void InstallAccountHandOvers() {
    LoginHandOvers& table = LoginHandOverTable();
    // These windows get no owner, so a failed creation has no caller to close.
    table.openRegister = [] { OpenRegisterWindow(nullptr); };
    table.openForgetPassword = [] { OpenForgetPasswordWindow(nullptr); };
    table.openBindNumber = [](const std::string& userName, const std::string& password) {
        OpenBindKeloWindow(userName, password);
    };
}

void RunLoginWindowAfterBinding(int mode) {
    auto* window = new CLoginDialog(mode);
    if (!window->Create(nullptr, "登录", kPlainWindowStyle, 0)) {
        delete window;
        return;
    }
    window->CenterWindow();
    window->ShowModal();
}

}  // namespace veltro
