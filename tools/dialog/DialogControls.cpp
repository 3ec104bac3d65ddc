/*
 * Paints the group box and the check box of a dialog straight onto their widgets, in the kit's
 * control font and text colour. Both paint methods take the text and state from the control at
 * each call and keep nothing themselves.
 */
#include "tools/dialog/DialogControls.h"

#include <QFontMetrics>
#include <QPainter>

namespace lumavo::tools {

void CGroupBoxUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = ControlFont();
    const QFontMetrics metrics(font);
    // The frame starts at half the title's height, so its top edge runs through the middle of the
    // text.
    const int middle = metrics.height() / 2;
    painter.setPen(QColor(0xDC, 0xDC, 0xDC));
    painter.drawRect(rect().adjusted(0, middle, -1, -1));
    const QString title = QString::fromStdString(GetText());
    if (title.isEmpty()) return;
    const QRect band(6, 0, metrics.horizontalAdvance(title) + 4, metrics.height());
    // Covers the frame line behind the title, so it must come after drawRect and before the text.
    painter.fillRect(band, palette().window());
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(GetTextColor()));
    painter.drawText(band, Qt::AlignCenter, title);
}

void CCheckBoxUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The box is 13 pixels wide, or less in a lower control; the text starts 4 pixels after it.
    const int side = std::min(13, height());
    const QRect box(0, (height() - side) / 2, side - 1, side - 1);
    painter.fillRect(box, Qt::white);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawRect(box);
    if (IsSelected()) {
        painter.drawLine(box.left() + 3, box.center().y(), box.center().x() - 1, box.bottom() - 3);
        painter.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 3);
    }
    painter.setFont(ControlFont());
    painter.setPen(QColor::fromRgba(GetTextColor()));
    painter.drawText(rect().adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(GetText()));
}

}  // namespace lumavo::tools
