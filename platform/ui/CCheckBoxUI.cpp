/*
 * Paints a check box: background, a filled square with a border, a tick while selected, then the
 * text moved right past the square. Colours follow the enabled, hot and pushed state kept by the
 * button base.
 */
#include "platform/ui/CCheckBoxUI.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lumavo::ui {
namespace {

constexpr QRgb kBoxFill = 0xFFFFFFFF;
constexpr QRgb kBoxBorder = 0xFF7A8A99;
constexpr QRgb kBoxBorderHot = 0xFF2E8BEF;
constexpr QRgb kBoxDisabled = 0xFFC6C6C6;
constexpr QRgb kTick = 0xFF2E8BEF;

}  // namespace

QRect CCheckBoxUI::BoxRect() const {
    return QRect(GetTextPadding().left(), (height() - kBoxSide) / 2, kBoxSide, kBoxSide);
}

int CCheckBoxUI::TextFlags() const { return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine; }

void CCheckBoxUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter);
    const QRect box = BoxRect();
    painter.fillRect(box, QColor::fromRgba(kBoxFill));
    // Disabled wins over hot and pushed.
    const QRgb border = !isEnabled() ? kBoxDisabled : (m_hot || m_pushed) ? kBoxBorderHot : kBoxBorder;
    painter.setPen(QPen(QColor::fromRgba(border), 1));
    // A 1-pixel pen makes drawRect cover one pixel more than the rectangle each way, so it is
    // shrunk to stay inside the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (IsSelected()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor::fromRgba(isEnabled() ? kTick : kBoxDisabled), 2, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        const QPointF origin = box.topLeft();
        // The points are relative to the box: with its corner at (4, 8) the tick runs (7, 15),
        // (10, 18), (15, 12).
        QPainterPath tick(origin + QPointF(3, 7));
        tick.lineTo(origin + QPointF(6, 10));
        tick.lineTo(origin + QPointF(11, 4));
        painter.drawPath(tick);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    PaintText(painter, TextFlags(), QMargins(kBoxSide + kBoxGap, 0, 0, 0));
}

}  // namespace lumavo::ui
