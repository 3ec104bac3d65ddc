/*
 * Paints an option's mark into a given box, as a square with a tick or a ring with a dot, in
 * colours taken from the option's state, and hands the painter back as it came.
 */
#include "platform/ui/OptionMark.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lumavo::ui {
namespace {

constexpr QRgb kFill = 0xFFFFFFFF;
constexpr QRgb kBorder = 0xFF7A8A99;
constexpr QRgb kBorderHot = 0xFF2E8BEF;
constexpr QRgb kDisabled = 0xFFC6C6C6;
constexpr QRgb kChosen = 0xFF2E8BEF;

}  // namespace

void DrawOptionMark(QPainter& painter, const QRect& box, OptionMark mark, const OptionMarkState& state) {
    if (mark == OptionMark::None) return;
    // Disabled wins over hot, so a disabled option does not light up under the pointer.
    const QRgb border = !state.enabled ? kDisabled : state.hot ? kBorderHot : kBorder;
    const QColor chosen = QColor::fromRgba(state.enabled ? kChosen : kDisabled);
    painter.save();
    if (mark == OptionMark::Tick) {
        painter.fillRect(box, QColor::fromRgba(kFill));
        painter.setPen(QPen(QColor::fromRgba(border), 1));
        // A one-pixel pen paints one pixel more than the rectangle's size, so a 14-pixel box is
        // drawn as 13 to stay inside.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        if (state.selected) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(chosen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick's points are fixed offsets that suit a 14-pixel side; they do not scale
            // with the box.
            const QPointF origin = box.topLeft();
            QPainterPath tick(origin + QPointF(3, 7));
            tick.lineTo(origin + QPointF(6, 10));
            tick.lineTo(origin + QPointF(11, 4));
            painter.drawPath(tick);
        }
    } else {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF ring = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor::fromRgba(border), 1));
        painter.setBrush(QColor::fromRgba(kFill));
        painter.drawEllipse(ring);
        if (state.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(chosen);
            // For a 14-pixel box the ring is 13 wide, so the dot's radius is 6.5 - 3.5 = 3.
            painter.drawEllipse(ring.center(), ring.width() / 2 - 3.5, ring.height() / 2 - 3.5);
        }
    }
    painter.restore();
}

}  // namespace lumavo::ui
