/*
 * Sends log lines to stdout, leaving flushing to stdio's buffering.
 */
#include <cstdio>

#include "log/LogAppender.h"

namespace VYNFramework {

void LogAppenderConsole::write(const char* line) {
    std::fprintf(stdout, "%s\n", line);
}

}  // namespace VYNFramework
