/*
 * Carries the message path shared by the skinned windows. HandleMessage offers a message to the
 * subclass, then to the frame cases here, then to the paint manager and last to DefWindowProc,
 * stopping at the first answer.
 */
#include "client/frame/SkinWindow.h"

#include "platform/ui/FrameWidget.h"

namespace veltro {

LRESULT CSkinWindow::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT CSkinWindow::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

void CSkinWindow::Notify(TNotifyUI&) {}

void CSkinWindow::BuildSkin() {
    m_pm.Init(GetHWND());
    m_pm.AddPreMessageFilter(this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(SkinFile(), nullptr, BuilderCallback(), &m_pm);
    m_skinBuilt = root != nullptr && m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    // Runs even when the skin failed to build, so control lookups there must cope with finding
    // nothing.
    InitWindow();
}

LRESULT CSkinWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        // Creation returns before HandleCustomMessage is asked, so subclasses do their setup in
        // InitWindow.
        BuildSkin();
        return 0;
    }
    bool handled = false;
    LRESULT result = HandleCustomMessage(uMsg, wParam, lParam, handled);
    if (handled) return result;
    switch (uMsg) {
    case WM_SIZE: {
        const SkinSize corner = m_pm.GetRoundCorner();
        // Width is in the low 16 bits and height in the next 16: 0x023C0320 gives 800 by 572.
        const int cx = static_cast<int>(lParam & 0xFFFF);
        const int cy = static_cast<int>((lParam >> 16) & 0xFFFF);
        if (corner.cx != 0 && corner.cy != 0) SetRoundRegion(cx + 1, cy + 1, corner.cx, corner.cy);
        break;
    }
    case WM_NCHITTEST:
        return m_pm.CaptionHitTest(lParam, CaptionExcludedClasses());
    case WM_NCACTIVATE:
        // Answers 1 when wParam is 0, which lets the deactivation go ahead without the default
        // caption drawing.
        return wParam == 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        return 0;
    default:
        break;
    }
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return DefWindowProc(uMsg, wParam, lParam);
}

void CSkinWindow::OnFinalMessage(HWND) {
    m_pm.RemovePreMessageFilter(this);
    delete this;
}

LRESULT CloseOnEscapeFilter::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    const bool escape = uMsg == WM_KEYDOWN && wParam == VK_ESCAPE;
    // The low four bits of a system command are reserved, so they are masked off: 0xF063 still
    // matches SC_CLOSE, 0xF060.
    const bool close = uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE;
    bHandled = escape || close;
    if (bHandled) m_window.PostMessage(WM_CLOSE);
    return 0;
}

}  // namespace veltro
