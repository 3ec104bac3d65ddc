/*
 * Translates Qt events into synchronous window messages and lets the window decide what they mean.
 * Each handler goes through m_window, which is null once the window has detached the widget;
 * events arriving after that are no longer forwarded. Points and sizes travel packed in one
 * LPARAM, the first value in the low 16 bits and the second in the next 16.
 */
#include "platform/ui/FrameWidget.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/OwnerBlock.h"
#include "platform/ui/WindowDrag.h"

namespace lumavo::ui {

FrameWidget::FrameWidget(CWindowWnd* window, QWidget* parent, bool topLevel)
    : QWidget(parent, topLevel ? Qt::Window | Qt::FramelessWindowHint : Qt::Widget),
      m_window(window) {}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // The window decides through SC_CLOSE -> WM_CLOSE; the widget goes when the window ends.
    event->ignore();
    if (m_window) m_window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FrameWidget::mousePressEvent(QMouseEvent* event) {
    if (!m_window) return;
    const QPoint global = event->globalPosition().toPoint();
    // The hit test takes screen coordinates, while the button messages below take widget
    // coordinates. A press on the caption starts a move and sends no WM_LBUTTONDOWN.
    if (event->button() == Qt::LeftButton &&
        m_window->SendMessage(WM_NCHITTEST, 0, MakePoint(global.x(), global.y())) == HTCAPTION) {
        StartWindowMove(window(), global);
        return;
    }
    const QPoint local = event->position().toPoint();
    const UINT message = event->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    m_window->SendMessage(message, 0, MakePoint(local.x(), local.y()));
}

void FrameWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_window) return;
    const QPoint local = event->position().toPoint();
    const UINT message = event->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
    m_window->SendMessage(message, 0, MakePoint(local.x(), local.y()));
}

void FrameWidget::resizeEvent(QResizeEvent* event) {
    // A size of 10 by 20 arrives as 0x0014000A: width 0x000A low, height 0x0014 above it.
    if (m_window) m_window->SendMessage(WM_SIZE, 0, MakePoint(event->size().width(), event->size().height()));
}

void FrameWidget::keyPressEvent(QKeyEvent* event) {
    if (!m_window) return;
    WPARAM key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = VK_RETURN;
    if (event->key() == Qt::Key_Escape) key = VK_ESCAPE;
    // Keys other than Return, Enter and Escape leave key at 0 and send nothing.
    if (key != 0) m_window->SendMessage(WM_KEYDOWN, key, 0);
}

void FrameWidget::changeEvent(QEvent* event) {
    // ActivationChange also comes on losing activation, hence the isActiveWindow check.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) {
        OwnerBlock::PassActivation(this);
    }
    QWidget::changeEvent(event);
}

}  // namespace lumavo::ui
