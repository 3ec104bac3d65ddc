/*
 * Spawns the client with this process's environment and returns without waiting for it to end.
 */
#include "tools/crash/RestartClient.h"

#include <spawn.h>

#include "tools/common/Trace.h"

extern char** environ;

namespace lumavo::gallith {

void RestartClient(const std::string& programFolder) {
    const std::string path = programFolder + "/Veltro";
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // With its own session the client is detached from the terminal session of this program.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, 0 meaning success.
    if (::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ) != 0) {
        tools::TraceF("Couldn't start %s", path.c_str());
    }
    posix_spawnattr_destroy(&attr);
}

}  // namespace lumavo::gallith
