// One QApplication on Qt's xcb platform, on an Xvfb display of its own (DISPLAY is set to it), for the
// tests of what the X server shows. Each test may start a window manager on that display.
#include "client/tests/XcbTestApp.h"

#include "testing/xvfb/XcbApplication.h"

namespace veltro::testing {
namespace {

auto* const kXcbEnvironment = static_cast<lumavo::doubles::XcbApplication*>(::testing::AddGlobalTestEnvironment(
    new lumavo::doubles::XcbApplication(kXcbScreenWidth, kXcbScreenHeight)));

}  // namespace

const std::string& XcbDisplayName() { return kXcbEnvironment->Display(); }

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    return lumavo::doubles::ProcessUntil(done, timeoutMs);
}

}  // namespace veltro::testing

// Qt, fontconfig and the D-Bus connection Qt opens under X keep process-wide caches that they never free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libQt6DBus\n"
           "leak:libQt6XcbQpa\nleak:libdbus-1\nleak:libxcb\n";
}
