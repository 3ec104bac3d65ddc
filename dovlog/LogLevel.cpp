/*
 * Turns a level number into its line tag, from a table for the six named levels and by formatting
 * for others.
 */
#include "dovlog/LogLevel.h"

#include <cstdio>
#include <cstring>

namespace dovlog {

size_t FormatLevelTag(int level, char* buf) {
    static constexpr const char* kTags[] = {"[FR]", "[ER]", "[WA]", "[TR]", "[IT]", "[DT]"};
    if (level >= kLevelFatal && level <= kLevelDebug) {
        // Five bytes take the terminating zero along; the returned 4 leaves it out.
        std::memcpy(buf, kTags[level], 5);
        return 4;
    }
    // As unsigned, -1 prints as 4294967295, which gives the longest tag of 16 characters.
    int n = std::snprintf(buf, kMaxTagLength + 1, "[UNO:%u]", static_cast<unsigned>(level));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace dovlog
