// Starting other programs: posix_spawn with an argument vector (never a shell), the caller's
// environment, no descriptors but 0, 1 and 2 inherited, nothing waited for. Ended children are
// reaped without blocking at the next start and by ReapChildren.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace veltro {

// Starts argv[0] (searched in PATH when `searchPath`) with argv, in `folder` when not empty;
// the child's pid, or -1.
pid_t SpawnDetached(const std::vector<std::string>& argv, const std::string& folder = "",
                    bool searchPath = false);
// Reaps every child started here that has ended; never blocks.
void ReapChildren();

}  // namespace veltro
