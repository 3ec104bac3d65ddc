/*
 * Keeps a column of rows with at most one current row. A press reaches the row, which notifies in
 * the list's name and then asks the list to select it. The selection is held twice, as an index in
 * the list and as a flag in the row, and the list's methods keep the index in step when rows come
 * and go.
 */
#include "platform/ui/CListUI.h"

#include <QLayout>
#include <QPainter>

#include "platform/ui/CPaintManagerUI.h"

namespace lumavo::ui {

// Looked up through the Qt parent on each call; a row outside a list has no owner and the index
// -1.
CListUI* CListContainerElementUI::GetOwner() const { return dynamic_cast<CListUI*>(parentWidget()); }

int CListContainerElementUI::GetIndex() const {
    CListUI* owner = GetOwner();
    return owner ? owner->GetItemIndex(const_cast<CListContainerElementUI*>(this)) : -1;
}

bool CListContainerElementUI::Select(bool select) {
    CListUI* owner = GetOwner();
    // Clears only the row's flag; the list's current index stays, and SelectItem allows for that.
    if (!select) {
        m_selected = false;
        update();
        return true;
    }
    return owner && owner->SelectItem(GetIndex());
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && isEnabled()) {
        CListUI* owner = GetOwner();
        if (owner && owner->GetManager()) {
            // Sent before the selection changes, so a handler still sees the previous row as
            // current.
            owner->GetManager()->SendNotify(owner, "itemclick", static_cast<WPARAM>(GetIndex()));
        }
        Select();
        return;
    }
    if (event.Type == UIEVENT_RBUTTONDOWN && isEnabled()) {
        CListUI* owner = GetOwner();
        if (owner && owner->GetManager()) {
            // The point in the window's client coordinates.
            QWidget* sender = event.pSender ? static_cast<QWidget*>(event.pSender) : this;
            // The event's point is relative to its sender. A press at (5, 6) in a row placed at
            // (10, 40) in the window is reported as (15, 46).
            const QPoint pt = sender->mapTo(window(), QPoint(event.ptMouse.x, event.ptMouse.y));
            TNotifyUI msg;
            msg.sType = "itemrbuttonclick";
            msg.pSender = this;
            msg.ptMouse = POINT{pt.x(), pt.y()};
            msg.wParam = static_cast<WPARAM>(GetIndex());
            owner->GetManager()->SendNotify(msg);
        }
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::paintEvent(QPaintEvent* event) {
    CControlUI::paintEvent(event);
    if (m_selected) {
        QPainter painter(this);
        // Black at alpha 24 of 255, about 9 percent, so the row's background stays visible
        // beneath.
        painter.fillRect(rect(), QColor(0, 0, 0, 24));
    }
}

void CListLabelElementUI::paintEvent(QPaintEvent* event) {
    CListContainerElementUI::paintEvent(event);
    QPainter painter(this);
    PaintText(painter, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

CListUI::CListUI() {
    SetScrollable();
    // Rows keep their heights from the top down; the space below them stays empty.
    if (layout()) layout()->setAlignment(Qt::AlignTop);
}

bool CListUI::Add(CControlUI* control) {
    const int before = GetCount();
    if (!CVerticalLayoutUI::Add(control)) return false;
    // Reports success only if the list really grew.
    return GetCount() > before;
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    // Keeps the same row current: with row 2 selected, inserting at 1 or 2 makes it 3, inserting
    // at 3 leaves it.
    if (m_curSel >= index) ++m_curSel;
    return true;
}

bool CListUI::SelectItem(int index) {
    auto* row = dynamic_cast<CListContainerElementUI*>(GetItemAt(index));
    if (!row) return false;
    // The flag is tested too, because Select(false) may have cleared it while the index stayed;
    // such a row can be selected again.
    if (index == m_curSel && row->m_selected) return true;
    if (auto* old = dynamic_cast<CListContainerElementUI*>(GetItemAt(m_curSel))) old->Select(false);
    m_curSel = index;
    row->m_selected = true;
    row->update();
    // Sent last, so handlers read the new index and flags.
    if (m_manager) m_manager->SendNotify(this, "itemselect", static_cast<WPARAM>(index));
    return true;
}

void CListUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "showhtml" || name == "itemshowhtml") {
        if (const auto flag = ParseBool(value)) SetShowHtml(*flag);
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

void CListUI::RemoveAll() {
    m_curSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::Remove(CControlUI* control) {
    // Taken before the removal, after which the control could no longer be found.
    const int index = GetItemIndex(control);
    if (!CVerticalLayoutUI::Remove(control)) return false;
    if (index == m_curSel) m_curSel = -1;
    // With row 3 current, removing row 1 makes it 2 and removing row 5 changes nothing. Removing
    // row 3 itself has just set -1, so this test then fails.
    if (index < m_curSel) --m_curSel;
    return true;
}

}  // namespace lumavo::ui
