/*
 * Watches the whole application while a menu is open and calls the dismiss callback on Escape, a
 * press outside the menu, loss of application focus or the hiding of the owner. All of these lead
 * to Dismiss, which runs the callback at most once.
 */
#include "platform/ui/MenuDismissal.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace lumavo::ui {

MenuDismissal::MenuDismissal(QWidget* menu, std::function<void()> dismiss, OutsidePress press, QWidget* owner)
    : m_menu(menu), m_owner(owner), m_dismiss(std::move(dismiss)), m_press(press) {
    qApp->installEventFilter(this);
    m_stateWatch = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                    [this](Qt::ApplicationState state) {
                                        if (state != Qt::ApplicationActive) Dismiss();
                                    });
}

MenuDismissal::~MenuDismissal() {
    QObject::disconnect(m_stateWatch);
    qApp->removeEventFilter(this);
}

bool MenuDismissal::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        Dismiss();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets pass through, as do presses in the menu's own window.
        if (!widget || widget->window() == m_menu) return false;
        // Read before Dismiss, since the members may be gone afterwards.
        const bool taken = m_press == OutsidePress::Taken;
        Dismiss();  // may delete this
        return taken;
    }
    case QEvent::Hide:
        // Before the owner's widget goes, which takes the menu's widget with it.
        if (m_owner && watched == m_owner) Dismiss();
        return false;
    default:
        return false;
    }
}

void MenuDismissal::Dismiss() {
    if (!m_dismiss) return;
    // Moved to a local and cleared first: the callback may delete this object or cause another
    // Dismiss, which then returns at once.
    auto dismiss = std::move(m_dismiss);
    m_dismiss = nullptr;
    dismiss();
}

}  // namespace lumavo::ui
