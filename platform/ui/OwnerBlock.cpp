#include "platform/ui/OwnerBlock.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/WindowRegistry.h"

namespace lumavo::ui {
namespace {

// Owners by the number of modal windows they wait for.
std::map<HWND, int>& Waiting() {
    static std::map<HWND, int> waiting;
    return waiting;
}

}  // namespace

OwnerBlock::OwnerBlock(HWND owner) : m_owner(WindowRegistry::Find(owner) ? owner : nullptr) {
    if (m_owner) ++Waiting()[m_owner];
}

OwnerBlock::~OwnerBlock() {
    if (!m_owner) return;
    const auto it = Waiting().find(m_owner);
    if (it != Waiting().end() && --it->second == 0) Waiting().erase(it);
    if (Blocked(m_owner)) return;
    CWindowWnd* owner = WindowRegistry::Find(m_owner);
    QWidget* widget = owner ? owner->Widget() : nullptr;
    if (!widget || !widget->isVisible()) return;
    widget->raise();
    widget->activateWindow();
}

bool OwnerBlock::Blocked(HWND window) { return Waiting().count(window) > 0; }

void OwnerBlock::PassActivation(QWidget* activated) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == activated) return;
    // Window-modal windows block the windows they are owned by.
    QWidget* owner = modal->parentWidget();
    while (owner && owner != activated) owner = owner->parentWidget();
    if (!owner) return;
    QTimer::singleShot(0, modal, [modal = QPointer<QWidget>(modal)] {
        if (!modal || !modal->isVisible() || modal->isActiveWindow()) return;
        modal->raise();
        modal->activateWindow();
    });
}

}  // namespace lumavo::ui
