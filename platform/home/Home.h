// The program folder, where the system keeps what Windows keeps "beside the program".
#pragma once

#include <string>

namespace lumavo {

// The value of LUMAVO_HOME when it is set and not empty, else the folder of the running
// executable (from /proc/self/exe); without a trailing '/' (but "/" itself). Read anew on every
// call; any thread may call.
std::string lumavo_home();

}  // namespace lumavo
