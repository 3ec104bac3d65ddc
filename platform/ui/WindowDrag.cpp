/*
 * Drags a window by watching the application's mouse events from the press until a button is
 * released. Each drag is one filter object that deletes itself, parented to the window so that it
 * also goes when the window is destroyed.
 */
#include "platform/ui/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace lumavo::ui {
namespace {

// Follows the pointer with the window while the left button is held; ends itself at the release.
class PointerFollower : public QObject {
public:
    PointerFollower(QWidget* window, const QPoint& press)
        : QObject(window), m_window(window), m_press(press), m_origin(window->pos()) {
        qApp->installEventFilter(this);
    }
    ~PointerFollower() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A move without the left button means the release was not seen here.
            if (!(mouse->buttons() & Qt::LeftButton)) return End();
            // Computed from the starting point, so rounding does not add up: origin (100, 50),
            // press (110, 60) and pointer (130, 65) give (120, 55).
            m_window->move(m_origin + mouse->globalPosition().toPoint() - m_press);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) return End();
        return false;
    }

private:
    bool End() {
        qApp->removeEventFilter(this);
        // Deferred, as this runs inside the object's own eventFilter.
        deleteLater();
        return false;
    }

    QWidget* m_window;
    QPoint m_press;
    QPoint m_origin;
};

}  // namespace

void StartWindowMove(QWidget* window, const QPoint& press) {
    if (window) new PointerFollower(window, press);
}

}  // namespace lumavo::ui
