// Moving a window by its caption: the kit follows the pointer with the window until the left button is
// released, with or without a window manager (openbox's interactive move, asked for by
// _NET_WM_MOVERESIZE, put a frameless window's corner at the pointer).
#pragma once

#include <QPoint>

class QWidget;

namespace lumavo::ui {

// Starts moving the top-level `window` from a left press at the screen point `press`.
void StartWindowMove(QWidget* window, const QPoint& press);

}  // namespace lumavo::ui
