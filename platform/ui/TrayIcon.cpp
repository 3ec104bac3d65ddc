/*
 * Turns tray icon activations into window messages and shows a popup menu whose choices come back
 * as commands. Add stores the owner and message number that the later callbacks read, so it comes
 * before PopupMenu. Activations go through SendMessage, menu choices through PostMessage.
 */
#include "platform/ui/TrayIcon.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/ui/CWindowWnd.h"

namespace lumavo::ui {

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

bool TrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TrayIcon::Add(HWND owner, UINT callbackMessage, const std::string& iconFile, const std::string& tip) {
    m_owner = owner;
    m_message = callbackMessage;
    m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QString::fromStdString(iconFile)));
    m_icon->setToolTip(QString::fromStdString(tip));
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Stays 0 for a reason not listed below, such as a middle click, and then
                         // nothing is sent.
                         LPARAM event = 0;
                         if (reason == QSystemTrayIcon::Trigger) event = WM_LBUTTONDOWN;
                         if (reason == QSystemTrayIcon::DoubleClick) event = WM_LBUTTONDBLCLK;
                         if (reason == QSystemTrayIcon::Context) event = WM_RBUTTONUP;
                         if (event != 0) SendMessage(m_owner, m_message, 1, event);
                     });
    m_icon->show();
    return true;
}

bool TrayIcon::Modify(const std::string& iconFile, const std::string& tip) {
    if (!m_icon) return false;
    m_icon->setIcon(QIcon(QString::fromStdString(iconFile)));
    m_icon->setToolTip(QString::fromStdString(tip));
    return true;
}

void TrayIcon::Remove() { m_icon.reset(); }

void TrayIcon::PopupMenu(const std::vector<TrayMenuItem>& items) {
    // Held in a member because popup() returns at once; a second call destroys the earlier menu
    // together with its actions and their connections.
    m_menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : items) {
        if (item.id == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromStdString(item.text));
        // Copied, as the lambda runs when the caller's items may be gone.
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, m_menu.get(),
                         [this, id] { PostMessage(m_owner, WM_COMMAND, id, 0); });
    }
    m_menu->popup(QCursor::pos());
}

}  // namespace lumavo::ui
