#include "platform/ui/CWindowWnd.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "platform/ui/ClassPublisher.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/KitWindowHandle.h"
#include "platform/ipc/PostClassMessage.h"
#include "platform/ui/OwnerBlock.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/UiTimers.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/winmsg/WindowPort.h"

namespace lumavo::ui {

// The window's end of its port.
class WindowSink : public winmsg::IMessageSink {
public:
    explicit WindowSink(CWindowWnd& window) : m_window(window) {}
    void OnPosted(const winmsg::Message& m) override {
        m_window.Deliver(m.message, m.wParam, m.lParam, nullptr);
    }
    void OnDiscarded(const winmsg::Message& m) override {
        if (m.discard) {
            m.discard(m.message, m.wParam, m.lParam);
        } else {
            m_window.OnDiscardMessage(m.message, m.wParam, m.lParam);
        }
    }

private:
    CWindowWnd& m_window;
};

CWindowWnd::CWindowWnd() : m_sink(std::make_unique<WindowSink>(*this)) {}

CWindowWnd::~CWindowWnd() {
    // A window deleted without ending: end it without its final message.
    if (m_hWnd && !m_destroyed) {
        DestroyOwned();
        m_finalPending = false;
        m_destroyed = true;
        m_port->Close();
        m_publisher.reset();
        WindowRegistry::Remove(m_hWnd);
        m_widget->Detach();
        m_widget->deleteLater();
    }
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, uint32_t dwStyle, uint32_t,
                        int x, int y, int cx, int cy) {
    if (m_hWnd) return nullptr;
    CWindowWnd* parent = WindowRegistry::Find(hwndParent);
    m_topLevel = (dwStyle & WS_CHILD) == 0 || !parent;
    m_owner = parent ? hwndParent : nullptr;
    m_widget = new FrameWidget(this, m_topLevel ? nullptr : parent->Widget(), m_topLevel);
    // An owned window is a dialog of its owner's widget: X knows it as transient for the owner, so
    // window managers keep it above the owner.
    if (m_topLevel && parent) m_widget->setParent(parent->Widget(), Qt::Dialog | Qt::FramelessWindowHint);
    m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
    if (pstrName) m_widget->setWindowTitle(QString::fromUtf8(pstrName));
    if (cx > 0 && cy > 0) m_widget->setGeometry(x, y, cx, cy);
    m_port = winmsg::WindowPort::Open(UiThread::Instance().Queue(), *m_sink);
    m_hWnd = WindowRegistry::Add(this, m_port);
    SendMessage(WM_CREATE, 0, 0);
    if (m_destroyed) return nullptr;
    if (dwStyle & WS_VISIBLE) ShowWindow(true, true);
    return m_hWnd;
}

QWidget* CWindowWnd::Widget() const { return m_widget; }

winmsg::IWindow* CWindowWnd::GetWindowQueue() const {
    return m_port ? KitWindowHandle::Create(m_port) : nullptr;
}

bool CWindowWnd::PublishClass(std::vector<UINT> accepted) {
    if (!IsAlive() || m_publisher) return false;
    auto publisher = std::make_unique<ClassPublisher>(GetWindowClassName(), m_port, std::move(accepted));
    if (!publisher->Listening()) return false;
    m_publisher = std::move(publisher);
    return true;
}

bool CWindowWnd::IsAlive() const { return m_port && m_port->IsAlive(); }

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!IsAlive()) return;
    const bool changed = m_widget->isHidden() == bShow;
    // Showing restores a minimised window, as Win32's SW_SHOWNORMAL and SW_SHOWNOACTIVATE do: a
    // hidden one would otherwise be mapped iconic again.
    if (bShow && m_widget->isMinimized()) m_widget->setWindowState(m_widget->windowState() & ~Qt::WindowMinimized);
    m_widget->setVisible(bShow);
    // As in Win32, the window hears of a change of its visibility (the paint manager sends
    // "windowinit" on the first showing).
    if (changed) SendMessage(WM_SHOWWINDOW, bShow ? 1 : 0);
    if (!IsAlive()) return;
    if (bShow && bTakeFocus) {
        m_widget->raise();
        m_widget->activateWindow();
    }
}

UINT CWindowWnd::ShowModal() {
    if (!IsAlive()) return IDCANCEL;
    // The owner takes no input while the loop runs, as Win32 disables it (OwnerBlock), but not by
    // QWidget::setEnabled: an owned window is a Qt child window of its owner and would be disabled
    // with it. The window itself is only shown: one already shown stays mapped, so no click meant
    // for it gets lost to a second mapping.
    const bool owned = m_topLevel && WindowRegistry::Find(m_owner);
    std::optional<OwnerBlock> block(std::in_place, owned ? m_owner : nullptr, m_widget);
    ShowWindow(true, true);
    const HWND self = m_hWnd;
    // The object may be deleted by OnFinalMessage while the loop runs: the result comes through a
    // slot that DestroyWindow fills.
    UINT result = IDCANCEL;
    m_modalSlot = &result;
    UiThread::Instance().RunNested([self] { return !IsWindow(self); });
    if (IsWindow(self)) {  // WM_QUIT ended the loop; the window lives on, no longer modal
        m_modalSlot = nullptr;
        block.reset();      // the owner takes input and the focus again,
        m_widget->raise();  // and this window stays above it, as owned windows do
    }
    return result;
}

void CWindowWnd::Close(UINT nRet) {
    m_modalResult = nRet;
    PostMessage(WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
    if (!m_widget) return;
    QRect area;
    if (CWindowWnd* owner = WindowRegistry::Find(m_owner)) {
        area = owner->Widget()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isNull()) return;
    QRect frame = m_widget->frameGeometry();
    frame.moveCenter(area.center());
    m_widget->move(frame.topLeft());
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_widget) return;
    m_widget->resize(cx < 0 ? m_widget->width() : cx, cy < 0 ? m_widget->height() : cy);
}

void CWindowWnd::SetRoundRegion(int cx, int cy, int cornerCx, int cornerCy) {
    if (!m_widget) return;
    if (cornerCx <= 0) {
        m_widget->clearMask();
        return;
    }
    // A rounded rectangle: the inner cross plus four corner ellipses.
    QRegion region(cornerCx / 2, 0, cx - cornerCx, cy);
    region += QRegion(0, cornerCy / 2, cx, cy - cornerCy);
    region += QRegion(0, 0, cornerCx, cornerCy, QRegion::Ellipse);
    region += QRegion(cx - cornerCx, 0, cornerCx, cornerCy, QRegion::Ellipse);
    region += QRegion(0, cy - cornerCy, cornerCx, cornerCy, QRegion::Ellipse);
    region += QRegion(cx - cornerCx, cy - cornerCy, cornerCx, cornerCy, QRegion::Ellipse);
    m_widget->setMask(region);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Deliver(uMsg, wParam, lParam, &result);
    return result;
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return m_port && m_port->Post(uMsg, wParam, lParam);
}

void CWindowWnd::Deliver(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_destroyed && uMsg != WM_DESTROY) return;
    ++m_handlerDepth;
    const LRESULT value = HandleMessage(uMsg, wParam, lParam);
    --m_handlerDepth;
    if (result) *result = value;
    FinishIfDone();
}

void CWindowWnd::DestroyWindow() {
    if (!m_hWnd || m_destroyed) return;
    const HWND self = m_hWnd;
    DestroyOwned();
    if (!IsWindow(self) || m_destroyed) return;  // ended meanwhile by one of them
    m_destroyed = true;
    if (m_modalSlot) *m_modalSlot = m_modalResult;
    m_modalSlot = nullptr;
    m_port->Close();  // IsAlive is false from here; queued messages are discarded
    m_publisher.reset();
    Deliver(WM_DESTROY, 0, 0, nullptr);
    TimerClock().StopAll(m_hWnd);
    WindowRegistry::Remove(m_hWnd);
    m_widget->Detach();
    m_widget->hide();
    m_widget->deleteLater();
    m_finalPending = true;
    UiThread::Instance().WakeLoops();
    FinishIfDone();
}

void CWindowWnd::DestroyOwned() {
    // Owned and child windows are Qt children of this window's widget: they end first, as in
    // Win32, and never outlive their widgets.
    for (const HWND owned : WindowRegistry::OwnedBy(m_hWnd)) {
        if (CWindowWnd* window = WindowRegistry::Find(owned)) window->DestroyWindow();
    }
}

void CWindowWnd::FinishIfDone() {
    if (!m_finalPending || m_handlerDepth > 0) return;
    m_finalPending = false;
    OnFinalMessage(m_hWnd);  // may delete this
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_KIT_SHOWANDRAISE:
        m_widget->showNormal();
        m_widget->raise();
        m_widget->activateWindow();
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::OnDiscardMessage(UINT, WPARAM, LPARAM) {}

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* window = WindowRegistry::Find(hWnd);
    return window ? window->SendMessage(uMsg, wParam, lParam) : 0;
}

bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (const auto port = WindowRegistry::PortOf(hWnd)) return port->Post(uMsg, wParam, lParam);
    const std::string remote = WindowRegistry::RemoteClass(hWnd);
    return !remote.empty() &&
           ipc::PostClassMessage(remote, {uMsg, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)});
}

bool IsWindow(HWND hWnd) { return hWnd && WindowRegistry::Find(hWnd) != nullptr; }

bool IsWindowEnabled(HWND hWnd) { return IsWindow(hWnd) && !OwnerBlock::Blocked(hWnd); }

void PostQuitMessage(int exitCode) { UiThread::Instance().PostQuit(exitCode); }

HWND FindWindowInProcess(const char* className) {
    CWindowWnd* window = className ? WindowRegistry::FindByClass(className) : nullptr;
    return window ? window->GetHWND() : nullptr;
}

}  // namespace lumavo::ui
