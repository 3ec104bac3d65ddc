/*
 * Turns a level number into a string literal, which the caller must not free; unused numbers
 * between levels, such as 2, give "--".
 */
#include "log/LogLevel.h"

namespace VYNFramework {

const char* level_name(int level) {
    switch (level) {
        case LOG_FATAL:
            return "FR";
        case LOG_ERROR:
            return "ER";
        case LOG_WARN:
            return "WA";
        case LOG_TRACE:
            return "TR";
        case LOG_INFO:
            return "IF";
        case LOG_DEBUG:
            return "DT";
        case 99:
            return "**";
        default:
            return "--";
    }
}

}  // namespace VYNFramework
