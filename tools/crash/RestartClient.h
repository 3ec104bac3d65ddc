// Starts the desktop client "<program folder>/Veltro" without arguments in a session of its own;
// the result is ignored (a missing client is no error of the report).
#pragma once

#include <string>

namespace lumavo::gallith {

void RestartClient(const std::string& programFolder);

}  // namespace lumavo::gallith
