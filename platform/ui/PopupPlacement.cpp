#include "platform/ui/PopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lumavo::ui {
namespace {

// One axis: the popup's start from the point, its extent and the area's first and end (exclusive).
int PlaceOnAxis(int at, int extent, int first, int end) {
    if (at + extent <= end) return at < first ? first : at;
    if (at - extent >= first) return at - extent;
    const int shifted = end - extent;
    return shifted < first ? first : shifted;
}

}  // namespace

QPoint PlacePopup(QPoint at, QSize size, const QRect& area) {
    if (area.isEmpty()) return at;
    return {PlaceOnAxis(at.x(), size.width(), area.left(), area.left() + area.width()),
            PlaceOnAxis(at.y(), size.height(), area.top(), area.top() + area.height())};
}

QRect PopupArea(const QWidget* window, QPoint at) {
    const QScreen* screen = window ? window->screen() : QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace lumavo::ui
