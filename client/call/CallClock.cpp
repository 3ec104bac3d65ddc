/*
 * Turns a count of seconds into clock text. Negative counts read as 0; 59 gives 00:59 and 3725
 * gives 01:02:05.
 */
#include "client/call/CallClock.h"

#include <cstdio>

namespace veltro {

std::string FormatCallClock(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%02d:%02d", seconds % 3600 / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    }
    return text;
}

}  // namespace veltro
