/*
 * Routes a small window's messages and reaches its controls by name. A notice travels as a pointer
 * in lParam and carries a reference to give back: HandleCustomMessage does so after OnNotice, and
 * OnDiscardMessage does so for a notice that was not delivered. The helpers accept a name the skin
 * lacks; the setters then do nothing and GetText gives an empty text.
 */
#include "client/common/ServiceWindow.h"

#include <QLineEdit>
#include <QWidget>

#include "biz/include/INoticeService.h"
#include "platform/ui/CEditUI.h"

namespace veltro {

LRESULT CServiceWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    if (uMsg == WM_SERVICE_NOTICE) {
        handled = true;
        if (auto* notice = reinterpret_cast<Notice*>(lParam)) {
            OnNotice(static_cast<int>(wParam), *notice);
            // OnNotice only borrows the notice, so it has to copy what it needs later.
            notice->Release();
        }
        return 0;
    }
    // The low four bits of a system command are reserved and masked off before the comparison. A
    // close command that the key filter leaves unhandled goes on to OnWindowMessage.
    if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        const LRESULT result = MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) return result;
    }
    return OnWindowMessage(uMsg, wParam, lParam, handled);
}

LRESULT CServiceWindow::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    return m_closeKeys.MessageHandler(uMsg, wParam, lParam, bHandled);
}

void CServiceWindow::OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SERVICE_NOTICE && lParam != 0) reinterpret_cast<Notice*>(lParam)->Release();
    CSkinWindow::OnDiscardMessage(uMsg, wParam, lParam);
}

void CServiceWindow::SetText(const char* name, const std::string& text) {
    if (CControlUI* control = m_pm.FindControl(name)) control->SetText(text);
}

std::string CServiceWindow::GetText(const char* name) const {
    CControlUI* control = m_pm.FindControl(name);
    return control ? control->GetText() : std::string();
}

void CServiceWindow::SetVisible(const char* name, bool visible) {
    if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(visible);
}

void CServiceWindow::SetEnabled(const char* name, bool enabled) {
    if (CControlUI* control = m_pm.FindControl(name)) control->SetEnabled(enabled);
}

void CServiceWindow::FocusControl(const char* name) {
    CControlUI* control = m_pm.FindControl(name);
    if (!control) return;
    // An edit control takes its typing in the inner widget from Input(), so the focus goes there.
    if (auto* edit = dynamic_cast<CEditUI*>(control)) {
        edit->Input()->setFocus();
    } else {
        control->setFocus();
    }
}

void CServiceWindow::Minimize() {
    if (QWidget* widget = Widget()) widget->showMinimized();
}

}  // namespace veltro
