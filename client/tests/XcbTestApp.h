// The display of the xcb tests (XcbTestApp.cpp): an Xvfb of kXcbScreenWidth x kXcbScreenHeight that the
// test program's QApplication draws on.
#pragma once

#include <functional>
#include <string>

#include "testing/xvfb/XvfbDisplay.h"

namespace veltro::testing {

inline constexpr int kXcbScreenWidth = 1280;
inline constexpr int kXcbScreenHeight = 1024;

// ":N"
const std::string& XcbDisplayName();

// Runs Qt's events until `done` holds; false when `timeoutMs` passed first.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace veltro::testing
