// The folder "beside the program": $LUMAVO_HOME when set and not empty, else the folder of the
// running executable (/proc/self/exe). Always ends in "/" (empty when neither is known).
#pragma once

#include <string>

namespace lumavo::paths {

std::string ProgramFolder();

}  // namespace lumavo::paths
