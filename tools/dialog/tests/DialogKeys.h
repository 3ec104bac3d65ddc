// Key presses as the user makes them: sent to the widget that would have the focus, so that a
// key the widget leaves goes on to its window.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace lumavo::tools::testing {

inline void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? "\r" : QString());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

}  // namespace lumavo::tools::testing
