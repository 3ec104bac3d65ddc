// Where a popup window (menu, volume popup) lies on the screen: wholly inside the screen's
// available area, as desktop menus are placed. GUI thread (PopupArea asks Qt's screens).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace lumavo::ui {

// The top-left corner of a popup of `size` opened at `at` inside `area`: `at` itself where the
// popup fits; where it would run off the right (bottom) edge, flipped to the left of (above) the
// point; where neither side has room, shifted inside, the left (top) edge kept when it is larger
// than the area.
QPoint PlacePopup(QPoint at, QSize size, const QRect& area);

// The available area of the screen `window` is on; without a window, of the screen at `at`, else
// of the primary screen. Empty when there is no screen.
QRect PopupArea(const QWidget* window, QPoint at);

}  // namespace lumavo::ui
