// Crash dump ids.
#pragma once

#include <string>

namespace lumavo::crash {

// A random (version 4) UUID in its 36-character text form, lowercase.
std::string make_crash_id();

}  // namespace lumavo::crash
