/*
 * Stacks items in one shared rectangle: the size queries take the largest visible item and add the
 * margins, and setGeometry then gives each visible item the same top-left corner.
 */
#include "platform/ui/OverlayLayout.h"

#include <QWidget>

namespace lumavo::ui {

OverlayLayout::~OverlayLayout() {
    // The layout owns its items, but not the widgets they stand for.
    for (QLayoutItem* item : m_items) delete item;
}

QLayoutItem* OverlayLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[static_cast<size_t>(index)] : nullptr;
}

QLayoutItem* OverlayLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_items[static_cast<size_t>(index)];
    // Ownership passes to the caller, so the destructor no longer deletes this item.
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize OverlayLayout::sizeHint() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize OverlayLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void OverlayLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        // The maximum is applied last and wins over the minimum; an item whose minimum is 120 in
        // an area 100 wide gets 120 and reaches past the area.
        const QSize size = area.size().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
        item->setGeometry(QRect(area.topLeft(), size));
    }
}

}  // namespace lumavo::ui
