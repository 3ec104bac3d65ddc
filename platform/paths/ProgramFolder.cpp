/*
 * Finds the program's base folder from the environment or the running executable.
 */
#include "platform/paths/ProgramFolder.h"

#include <unistd.h>

#include <cstdlib>

namespace lumavo::paths {

std::string ProgramFolder() {
    std::string base;
    if (const char* home = std::getenv("LUMAVO_HOME"); home && *home) {
        base = home;
    } else {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n > 0) {
            // readlink adds no closing zero, hence the explicit length. "/opt/app/run" then
            // becomes "/opt/app/".
            base.assign(exe, static_cast<size_t>(n));
            base.erase(base.find_last_of('/') + 1);
        }
    }
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

}  // namespace lumavo::paths
