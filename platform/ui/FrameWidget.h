// The QWidget behind a CWindowWnd: turns Qt's events into the window's messages (close by the
// window manager, caption drags through WM_NCHITTEST, size, keys, mouse). Detached by the window
// when it ends, after which it forwards nothing and is deleted by Qt.
#pragma once

#include <QWidget>

#include "platform/ui/UiTypes.h"

namespace lumavo::ui {

class CWindowWnd;

class FrameWidget : public QWidget {
public:
    FrameWidget(CWindowWnd* window, QWidget* parent, bool topLevel);
    void Detach() { m_window = nullptr; }

    static LPARAM MakePoint(int x, int y) {
        return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) |
                                   ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CWindowWnd* m_window;
};

inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

}  // namespace lumavo::ui
