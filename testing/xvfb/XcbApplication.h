// One QApplication on Qt's xcb platform for a test program, on an Xvfb display of its own (DISPLAY is
// set to it): registered once as a GoogleTest environment by one file of the program; and a wait on
// Qt's events. Header-only, so that testing_xvfb itself stays free of Qt; the program links Qt.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "testing/xvfb/XvfbDisplay.h"

namespace lumavo::doubles {

class XcbApplication : public ::testing::Environment {
public:
    XcbApplication(int width, int height) : m_width(width), m_height(height) {}

    // ":N"
    const std::string& Display() const { return m_display->Display(); }

    void SetUp() override {
        m_display = std::make_unique<XvfbDisplay>(m_width, m_height);
        ASSERT_TRUE(m_display->Running());
        setenv("DISPLAY", m_display->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "xcb_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        m_app.reset();
        m_display.reset();
    }

private:
    int m_width;
    int m_height;
    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<QApplication> m_app;
};

// Runs Qt's events until `done` holds; false when `timeoutMs` passed first.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QTimer tick;  // wakes the wait below, so that `done` is asked again
    tick.start(10);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits until the top-level `window` is mapped and active, asking again where needed: a window
// manager that has just started may lose the first map request or activation.
inline bool MakeActive(QWidget* window) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!ProcessUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 3000)) {
            window->hide();
            window->show();
            continue;
        }
        window->activateWindow();
        if (ProcessUntil([window] { return window->isActiveWindow(); }, 3000)) return true;
    }
    return false;
}

}  // namespace lumavo::doubles
