// One QApplication on Qt's xcb platform, on an Xvfb display of its own (DISPLAY is set to it), for the
// tests of what the X server shows. Each test may start a window manager on that display.
#include "client/tests/XcbTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace veltro::testing {
namespace {

std::unique_ptr<lumavo::doubles::XvfbDisplay>& Display() {
    static std::unique_ptr<lumavo::doubles::XvfbDisplay> display;
    return display;
}

class XcbApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Display() = std::make_unique<lumavo::doubles::XvfbDisplay>(kXcbScreenWidth, kXcbScreenHeight);
        ASSERT_TRUE(Display()->Running());
        setenv("DISPLAY", Display()->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "client_xcb_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
        Display().reset();
    }

private:
    QApplication* m_app = nullptr;
};

const auto* const kXcbEnvironment = ::testing::AddGlobalTestEnvironment(new XcbApplicationEnvironment);

}  // namespace

const std::string& XcbDisplayName() { return Display()->Display(); }

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QTimer tick;  // wakes the wait below, so that `done` is asked again
    tick.start(10);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace veltro::testing

// Qt, fontconfig and the D-Bus connection Qt opens under X keep process-wide caches that they never free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libQt6DBus\n"
           "leak:libQt6XcbQpa\nleak:libdbus-1\nleak:libxcb\n";
}
