// A layout that lays its items over one another: each gets the whole rectangle less the margins, from
// the top-left corner, held within its own minimum and maximum size (a fixed width or height stays).
// Its size hint is the largest of the items'.
#pragma once

#include <QLayout>
#include <vector>

namespace lumavo::ui {

class OverlayLayout : public QLayout {
public:
    OverlayLayout() = default;
    ~OverlayLayout() override;

    void addItem(QLayoutItem* item) override { m_items.push_back(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> m_items;
};

}  // namespace lumavo::ui
