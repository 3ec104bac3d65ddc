// Log levels of the overlay logger: higher numbers are more verbose.
#pragma once

namespace VYNFramework {

enum LogLevel : int {
    LOG_FATAL = 0,
    LOG_ERROR = 1,
    LOG_WARN = 3,
    LOG_TRACE = 5,
    LOG_INFO = 7,
    LOG_DEBUG = 9,
};

// The two-letter name printed in a line: "FR", "ER", "WA", "TR", "IF", "DT"; "**" for 99 and
// "--" for every other number.
const char* level_name(int level);

}  // namespace VYNFramework
