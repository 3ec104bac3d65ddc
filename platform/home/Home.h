// The program folder: where a program keeps the files that live "beside the program".
#pragma once

#include <string>

namespace lumavo::platform {

// LUMAVO_HOME when it is set and not empty, else the folder of the running executable (from
// /proc/self/exe); without a trailing "/". Empty when neither can be found. Any thread may call.
std::string ProgramFolder();

}  // namespace lumavo::platform
