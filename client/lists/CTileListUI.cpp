/*
 * A tile list that fits its column count to its width and scrolls by wheel or by dragging. A press
 * captures the pointer and starts one timer, whose ticks move the list while captured and step the
 * kinetic scroll after release. m_last holds the latest pointer position and links the press, the
 * ticks and the release.
 */
#include "client/lists/CTileListUI.h"

#include <QCursor>
#include <QResizeEvent>
#include <algorithm>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::client {

CTileListUI::CTileListUI() { SetScrollable(); }

void CTileListUI::RemoveAll() {
    // Handed over before the base clears the list, so an item still handling an event is not
    // destroyed under its own call.
    if (m_callDepth.Inside()) ReleaseItemsLater(m_items, *this);
    ui::CTileLayoutUI::RemoveAll();
}

void CTileListUI::ApplyColumns(int width) {
    ui::CControlUI* first = GetItemAt(0);
    if (!first) return;
    // Equal minimum and maximum mean a fixed width, which is valid even before the item has been
    // laid out.
    const int tile = first->minimumWidth() == first->maximumWidth() ? first->maximumWidth() : first->width();
    // Width 500 with tiles of 120 gives 4 columns; width 100 gives 0, raised to 1. A tile width of
    // 0 skips the division.
    SetColumns(tile > 0 ? std::max(1, width / tile) : 1);
}

void CTileListUI::SetPos(const ui::RECT& rect) {
    ApplyColumns(static_cast<int>(rect.right - rect.left));
    setGeometry(static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
                static_cast<int>(rect.bottom - rect.top));
}

void CTileListUI::resizeEvent(QResizeEvent* event) {
    ApplyColumns(event->size().width());
    ui::CTileLayoutUI::resizeEvent(event);
}

ui::POINT CTileListUI::EventPoint(const ui::TEventUI& event) const {
    QPoint pt(static_cast<int>(event.ptMouse.x), static_cast<int>(event.ptMouse.y));
    // A child's event carries coordinates relative to that child. mapTo requires an ancestor as
    // its target, hence the check.
    if (event.pSender && event.pSender != this && isAncestorOf(event.pSender)) {
        pt = event.pSender->mapTo(this, pt);
    }
    return ui::POINT{pt.x(), pt.y()};
}

ui::POINT CTileListUI::PointerNow() const {
    if (m_pointer) return m_pointer();
    const QPoint pt = mapFromGlobal(QCursor::pos());
    return ui::POINT{pt.x(), pt.y()};
}

void CTileListUI::DoEvent(ui::TEventUI& event) {
    if (PassMouseWhenDisabled(*this, event, [this](ui::TEventUI& e) { ui::CContainerUI::DoEvent(e); })) return;
    ui::CPaintManagerUI* manager = GetManager();
    switch (event.Type) {
        case ui::UIEVENT_SCROLLWHEEL:
            m_kinetic.Wheel(*this, event.wParam);
            return;
        case ui::UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) break;
            m_buttonState |= kCaptured;
            m_last = EventPoint(event);
            m_kinetic.Reset();
            setCursor(Qt::PointingHandCursor);
            if (manager) manager->SetTimer(this, KineticScroll::kTimerId, KineticScroll::kTickMs);
            return;
        case ui::UIEVENT_BUTTONUP: {
            if (!IsCaptured()) break;
            m_buttonState &= ~kCaptured;
            setCursor(Qt::ArrowCursor);
            const ui::POINT pt = EventPoint(event);
            // m_last moves with each tick, so this compares with the last tick and not with the
            // press. No movement since then stops the timer and leaves the list where it is.
            if (pt.y == m_last.y) {
                if (manager) manager->KillTimer(this, KineticScroll::kTimerId);
                return;
            }
            // The timer keeps running to drive the glide. With a last tick at y 200 and a release
            // at 230, Flick gets 30.
            m_kinetic.Flick(static_cast<int>(pt.y - m_last.y));
            return;
        }
        case ui::UIEVENT_TIMER:
            if (event.wParam != KineticScroll::kTimerId) break;
            if (IsCaptured()) {
                const ui::POINT pt = PointerNow();
                const long dy = pt.y - m_last.y;
                m_last = pt;
                // The content follows the pointer: moving from y 200 to 190 gives dy -10, so a
                // scroll position of 50 becomes 60.
                SetScrollPos(0, GetScrollPos() - static_cast<int>(dy));
            } else {
                m_kinetic.Step(*this);
            }
            return;
        default:
            break;
    }
    ui::CContainerUI::DoEvent(event);
}

}  // namespace lumavo::client
