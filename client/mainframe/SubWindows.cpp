#include "client/mainframe/SubWindows.h"

#include <array>

#include "client/login/LoginDialog.h"
#include "platform/ui/ClassPublisher.h"

namespace veltro {

namespace {

std::array<lumavo::ui::CWindowWnd*, static_cast<size_t>(SubWindow::Count)> g_subWindows{};

}  // namespace

lumavo::ui::CWindowWnd*& SubWindowSlot(SubWindow kind) { return g_subWindows[static_cast<size_t>(kind)]; }

bool BringSubWindowToTop(SubWindow kind) {
    lumavo::ui::CWindowWnd* window = SubWindowSlot(kind);
    if (!window) return false;
    window->ShowWindow(true, true);
    lumavo::ui::SetForegroundWindow(window->GetHWND());
    return true;
}

void OpenLoginWindow(lumavo::ui::CWindowWnd* caller) {
    auto* login = new CLoginDialog(CLoginDialog::kModeNormal);
    if (!login->Create(caller ? caller->GetHWND() : nullptr, "Lumavo", lumavo::ui::UI_WNDSTYLE_DIALOG, 0)) {
        delete login;
        if (caller) caller->Close();
        return;
    }
    login->CenterWindow();
    login->ShowModal();
}

}  // namespace veltro
