// A library that lends its table of live window handles, as the call agent's library does, for a
// test program that loads it after making handles of its own.
#include <cstdint>

#include "platform/winmsg/LiveWindows.h"
#include "platform/winmsg/MessageWindow.h"

namespace live = lumavo::winmsg::LiveWindows;

extern "C" {

__attribute__((visibility("default"))) void* LumavoLiveWindows() { return live::LocalTable(); }

// Whether the lent table holds `value` (a reference taken is given back).
__attribute__((visibility("default"))) bool LenderHolds(uintptr_t value) {
    if (!live::Hold(value)) return false;
    reinterpret_cast<lumavo::winmsg::IWindow*>(value)->Release();
    return true;
}

// A handle made in the library, with its first reference.
__attribute__((visibility("default"))) uintptr_t LenderMakes() {
    return reinterpret_cast<uintptr_t>(lumavo::winmsg::MessageWindow::Create());
}
}
