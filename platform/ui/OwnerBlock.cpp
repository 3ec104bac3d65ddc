#include "platform/ui/OwnerBlock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/WindowRegistry.h"

namespace lumavo::ui {
namespace {

struct Waiter {
    const OwnerBlock* block;
    HWND owner;
    QPointer<QWidget> modal;
};

// Owners and the modal windows they wait for, innermost last.
std::vector<Waiter>& Waiters() {
    static std::vector<Waiter> waiters;
    return waiters;
}

QWidget* WidgetOf(HWND window) {
    CWindowWnd* found = WindowRegistry::Find(window);
    return found ? found->Widget() : nullptr;
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:  // by the window manager
        return true;
    default:
        return false;
    }
}

// Whether `target` (a widget, or the native window of one) lies in a blocked owner.
bool InBlockedOwner(QObject* target) {
    QWidget* widget = target->isWidgetType() ? static_cast<QWidget*>(target) : nullptr;
    QWindow* window = target->isWindowType() ? static_cast<QWindow*>(target) : nullptr;
    for (const Waiter& waiter : Waiters()) {
        QWidget* owner = WidgetOf(waiter.owner);
        if (!owner) continue;
        // isAncestorOf stays inside one window: the owner's own windows (the modal one) are not in it.
        if (widget && (widget == owner || owner->isAncestorOf(widget))) return true;
        if (window && owner->isWindow() && owner->windowHandle() == window) return true;
    }
    return false;
}

// Drops what the user sends to a blocked owner, before Qt delivers it; the kit's own (not
// spontaneous) events pass.
class InputGate : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        return event->spontaneous() && IsUserInput(event->type()) && InBlockedOwner(target);
    }
};

QPointer<InputGate>& Gate() {
    static QPointer<InputGate> gate;
    return gate;
}

// The innermost modal window over `window`: the kit windows its owners wait for, then a Qt dialog
// (a box, a file dialog) owned by the last of them; null when none.
QWidget* ModalOver(QWidget* window) {
    QWidget* top = window;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto it = Waiters().rbegin(); it != Waiters().rend(); ++it) {
            QWidget* owner = WidgetOf(it->owner);
            if (!owner || owner->window() != top || !it->modal || it->modal == top || !it->modal->isVisible()) continue;
            top = it->modal;
            deeper = true;
            break;
        }
    }
    // Qt's window-modal dialogs block the windows they are owned by.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        for (QWidget* owner = dialog->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner != top) continue;
            top = dialog;
            break;
        }
    }
    return top == window ? nullptr : top;
}

}  // namespace

OwnerBlock::OwnerBlock(HWND owner, QWidget* modal) : m_owner(WindowRegistry::Find(owner) ? owner : nullptr) {
    if (!m_owner) return;
    Waiters().push_back({this, m_owner, modal});
    if (!Gate()) {
        Gate() = new InputGate();
        QCoreApplication::instance()->installEventFilter(Gate());
    }
}

OwnerBlock::~OwnerBlock() {
    if (!m_owner) return;
    std::erase_if(Waiters(), [this](const Waiter& waiter) { return waiter.block == this; });
    if (Waiters().empty()) delete Gate().data();
    if (Blocked(m_owner)) return;
    QWidget* widget = WidgetOf(m_owner);
    if (!widget || !widget->isVisible()) return;
    widget->raise();
    widget->activateWindow();
}

bool OwnerBlock::Blocked(HWND window) {
    for (const Waiter& waiter : Waiters()) {
        if (waiter.owner == window) return true;
    }
    return false;
}

void OwnerBlock::PassActivation(QWidget* activated) {
    QWidget* modal = ModalOver(activated);
    if (!modal) return;
    QTimer::singleShot(0, modal, [modal = QPointer<QWidget>(modal)] {
        if (!modal || !modal->isVisible() || modal->isActiveWindow()) return;
        modal->raise();
        modal->activateWindow();
    });
}

}  // namespace lumavo::ui
