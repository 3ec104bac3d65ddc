// The call clock's text: "mm:ss" below an hour, else "hh:mm:ss".
#pragma once

#include <string>

namespace veltro {

inline constexpr const char* kCallClockResetText = "00:00";

std::string FormatCallClock(int seconds);

}  // namespace veltro
