// What the log manager takes from its surroundings: the seams that tests replace.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace dovlog {

using LogClock = std::function<std::chrono::system_clock::time_point()>;

struct LogEnvironment {
    LogClock clock;               // wall clock of the line stamps
    std::string keyFilePath;      // the per-user key file of the settings
    std::string levelTableName;   // the shared level table
    FILE* console = stdout;       // every file line is printed here too; nullptr prints nothing
    size_t serverQueueBound = 0;  // lines waiting for the log server
    std::chrono::milliseconds serverRetryDelay{0};  // between failed connects to the log server

    // The system clock, $XDG_CONFIG_HOME/lumavo/registry.reg, this user's table, stdout,
    // 1000000 lines and 500 ms.
    static LogEnvironment System();
};

}  // namespace dovlog
