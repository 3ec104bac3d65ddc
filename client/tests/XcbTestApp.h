// The display of the xcb tests (XcbTestApp.cpp): an Xvfb of kXcbScreenWidth x kXcbScreenHeight that the
// test program's QApplication draws on.
#pragma once

#include <string>

#include "testing/xvfb/XvfbDisplay.h"

namespace veltro::testing {

inline constexpr int kXcbScreenWidth = 1280;
inline constexpr int kXcbScreenHeight = 1024;

// ":N"
const std::string& XcbDisplayName();

}  // namespace veltro::testing
