/*
 * Keeps child controls in the ordered list m_items and leaves their placing to a Qt layout. Adding
 * makes the container the Qt parent, registers the child with the manager if there is one, and
 * shows it; removing deletes it, which also takes it out of its layout. Scrolling hands the layout
 * a rectangle moved up by m_scrollY, so a new position needs PlaceItems to take effect. The tile
 * container gives the base no layout and fills a grid of its own from m_items.
 */
#include "platform/ui/CContainerUI.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <algorithm>

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/OverlayLayout.h"

namespace lumavo::ui {

namespace {

// A layout that places its content shifted up by the container's scroll position, in a rectangle
// at least as high as the content, so scrolled-out items keep their size and are clipped.
template <class Base>
class ScrollingLayout : public Base {
public:
    explicit ScrollingLayout(const int* scrollY) : m_scrollY(scrollY) {}
    // With a view 100 high, content 250 high and a scroll position of 60, the layout gets a
    // rectangle at y -60 and 250 high, so the content from 60 to 160 is in view.
    void setGeometry(const QRect& rect) override {
        const int height = std::max(rect.height(), Base::sizeHint().height());
        Base::setGeometry(QRect(rect.x(), rect.y() - *m_scrollY, rect.width(), height));
    }

private:
    // Points at the container's own scroll position, so each layout pass reads the current value.
    const int* m_scrollY;
};

// A control joins its container shown, unless the skin or its maker hid it ("visible" false).
void ShowUnlessHidden(QWidget* control) {
    // isHidden is also true for a widget that was never shown; only together with the explicit
    // flag does it mean someone hid it.
    if (!(control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden())) control->show();
}

}  // namespace

CContainerUI::CContainerUI() : CContainerUI(new OverlayLayout()) {}

// Only the address of m_scrollY is taken here; the layout reads it later, once the member is
// initialised.
CContainerUI::CContainerUI(Vertical) : CContainerUI(new ScrollingLayout<QVBoxLayout>(&m_scrollY)) {}

// A null layout is allowed: the derived class then sets its own, and Add and AddAt only keep the
// list.
CContainerUI::CContainerUI(QLayout* layout) : m_layout(layout) {
    if (m_layout) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        setLayout(m_layout);
    }
}

bool CContainerUI::Add(CControlUI* control) {
    if (!control) return false;
    m_items.push_back(control);
    control->setParent(this);
    if (m_layout) m_layout->addWidget(control);
    if (m_manager) m_manager->InitControls(control);
    // setParent hides a widget, so it has to be shown again after joining.
    ShowUnlessHidden(control);
    return true;
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control || index < 0 || index > GetCount()) return false;
    m_items.insert(m_items.begin() + index, control);
    control->setParent(this);
    // Only box layouts can insert at a position; for others the index counts in m_items alone.
    if (auto* box = dynamic_cast<QBoxLayout*>(m_layout)) {
        box->insertWidget(index, control);
    } else if (m_layout) {
        m_layout->addWidget(control);
    }
    if (m_manager) m_manager->InitControls(control);
    ShowUnlessHidden(control);
    return true;
}

// A bad index gives a null item, which is never in the list because Add and AddAt refuse null, so
// Remove returns false. The virtual call lets the tile container close the gap.
bool CContainerUI::RemoveAt(int index) { return Remove(GetItemAt(index)); }

bool CContainerUI::Remove(CControlUI* control) {
    const auto it = std::find(m_items.begin(), m_items.end(), control);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    delete control;
    return true;
}

void CContainerUI::RemoveAll() {
    // The list is emptied before the first delete, so code run by a child's destructor finds no
    // dangling entries.
    auto items = std::move(m_items);
    m_items.clear();
    for (CControlUI* control : items) delete control;
    m_scrollY = 0;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    const auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

int CContainerUI::GetScrollRange() const {
    // The layout's hint counts the top margin that shifts the content by the scroll position.
    const int content = layout() ? layout()->sizeHint().height() : 0;
    // Content 250 high in a container 100 high can scroll by 150; content that fits gives 0.
    return std::max(0, content - height());
}

void CContainerUI::SetScrollPos(int, int cy) {
    // Positions out of range are held to the nearest end: with a range of 150, 400 becomes 150 and
    // -5 becomes 0.
    m_scrollY = std::clamp(cy, 0, GetScrollRange());
    PlaceItems();
}

void CContainerUI::PlaceItems() {
    // Scrolling does not change the widget's size, so Qt would not lay out by itself.
    if (layout()) layout()->setGeometry(rect());
}

void CContainerUI::SetScrollable() {
    if (layout()) layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

void CContainerUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "childpadding") {
        if (const auto px = ParseInt(value); px && *px >= 0 && layout()) layout()->setSpacing(*px);
    } else if (name == "inset") {
        // For a container this is the margin around its children; it does not reach CControlUI,
        // where the same name sets the text padding.
        if (const auto r = ParseRect(value); r && layout()) {
            layout()->setContentsMargins(r->left, r->top, r->right, r->bottom);
        }
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

CHorizontalLayoutUI::CHorizontalLayoutUI() : CContainerUI(new QHBoxLayout()) {}

// The base is built first, so its scroll position already exists when the grid takes its address.
CTileLayoutUI::CTileLayoutUI() : CContainerUI(nullptr), m_grid(new ScrollingLayout<QGridLayout>(&ScrollSlot())) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setLayout(m_grid);
}

bool CTileLayoutUI::Add(CControlUI* control) {
    if (!CContainerUI::Add(control)) return false;
    PlaceItems();
    return true;
}

bool CTileLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    PlaceItems();
    return true;
}

bool CTileLayoutUI::Remove(CControlUI* control) {
    if (!CContainerUI::Remove(control)) return false;
    PlaceItems();
    return true;
}

void CTileLayoutUI::RemoveAll() { CContainerUI::RemoveAll(); }

void CTileLayoutUI::SetColumns(int columns) {
    m_columns = std::max(1, columns);
    PlaceItems();
}

void CTileLayoutUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "columns") {
        if (const auto n = ParseInt(value); n && *n > 0) SetColumns(*n);
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CTileLayoutUI::PlaceItems() {
    // Taken out first, because one insertion or a new column count can move every later item to
    // another cell.
    for (CControlUI* item : m_items) m_grid->removeWidget(item);
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Cells fill row by row: with 3 columns, item 5 goes to row 1, column 2.
        m_grid->addWidget(m_items[i], static_cast<int>(i) / m_columns, static_cast<int>(i) % m_columns);
    }
    CContainerUI::PlaceItems();
}

}  // namespace lumavo::ui
