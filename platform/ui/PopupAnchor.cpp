/*
 * Watches the application's events to tell when a popup should go. Pointer events are tested
 * against the popup, its control and the strip between them, while move, hide and close events
 * count only for the control's window. Each of the two callbacks fires at most once.
 */
#include "platform/ui/PopupAnchor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace lumavo::ui {
namespace {

// Calls a one-shot callback that may delete its owner: the callback is moved out first.
void Fire(std::function<void()>& callback) {
    if (!callback) return;
    // The local copy keeps the callable alive while it runs, even if it deletes the watch that
    // held it.
    auto call = std::move(callback);
    callback = nullptr;
    call();
}

}  // namespace

PopupAnchor::PopupAnchor(QWidget* popup, QWidget* anchor, std::function<void()> pointerLeft,
                         std::function<void()> anchorMoved)
    : m_popup(popup),
      m_anchor(anchor),
      m_anchorWindow(anchor ? anchor->window() : nullptr),
      m_pointerLeft(std::move(pointerLeft)),
      m_anchorMoved(std::move(anchorMoved)) {
    // A filter on the application sees the events of all its GUI-thread objects, so neither the
    // popup nor the control has to forward any.
    qApp->installEventFilter(this);
}

PopupAnchor::~PopupAnchor() { qApp->removeEventFilter(this); }

QRect PopupAnchor::OnScreen(const QWidget* widget) {
    // A deleted or hidden widget gives an empty rectangle, which contains no point.
    if (!widget || !widget->isVisible()) return {};
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

bool PopupAnchor::Covers(QPoint global) const {
    const QRect popup = OnScreen(m_popup);
    const QRect anchor = OnScreen(m_anchor);
    if (popup.contains(global) || anchor.contains(global)) return true;
    if (popup.isEmpty() || anchor.isEmpty()) return false;
    // The strip across the gap: where the two overlap along one axis, between them along the other.
    const int left = std::max(popup.left(), anchor.left());
    const int right = std::min(popup.right(), anchor.right());
    const int top = std::max(popup.top(), anchor.top());
    const int bottom = std::min(popup.bottom(), anchor.bottom());
    if (left <= right) {
        // With a control at y 0 to 19 and a popup at y 30 to 129, the strip runs from y 19 to 30,
        // as wide as their common columns.
        const QRect strip(QPoint(left, std::min(popup.bottom(), anchor.bottom())),
                          QPoint(right, std::max(popup.top(), anchor.top())));
        if (strip.contains(global)) return true;
    }
    if (top <= bottom) {
        const QRect strip(QPoint(std::min(popup.right(), anchor.right()), top),
                          QPoint(std::max(popup.left(), anchor.left()), bottom));
        if (strip.contains(global)) return true;
    }
    return false;
}

bool PopupAnchor::CoversPointer() const { return Covers(QCursor::pos()); }

bool PopupAnchor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        // Uses the event's own position, which may differ from where the pointer is by now.
        if (!Covers(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) Fire(m_pointerLeft);
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        // Entering another control, or leaving a window of this process for another program's.
        if (!CoversPointer()) Fire(m_pointerLeft);
        break;
    case QEvent::Move:
    case QEvent::Hide:
    case QEvent::Close:
        // The window was noted at construction; once it is destroyed the pointer is null and
        // matches nothing.
        if (watched == m_anchorWindow) Fire(m_anchorMoved);
        break;
    default:
        break;
    }
    // Only observes, so the event goes on to its target. No member is used after a callback, since
    // the watch may be deleted by then.
    return false;
}

}  // namespace lumavo::ui
