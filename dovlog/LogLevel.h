// dovLog's levels and their line tags.
#pragma once

#include <cstddef>

namespace dovlog {

constexpr int kLevelFatal = 0;  // "[FR]"
constexpr int kLevelError = 1;  // "[ER]"
constexpr int kLevelWarn = 2;   // "[WA]"
constexpr int kLevelTrace = 3;  // "[TR]"
constexpr int kLevelInfo = 4;   // "[IT]"
constexpr int kLevelDebug = 5;  // "[DT]"

constexpr int kLevelNone = -1;  // a module without a slot in the shared table: nothing is written
constexpr int kLevelAll = 9;    // the level of a newly entered module: everything is written
constexpr int kHighestServerLevel =
    kLevelError;  // lines up to this level also go to the log server

// Longest tag: "[UNO:4294967295]".
constexpr size_t kMaxTagLength = 16;

// Writes the tag of a level ("[FR]" ... "[DT]", or "[UNO:%u]" for any other level) into buf,
// which holds at least kMaxTagLength + 1 bytes; returns its length.
size_t FormatLevelTag(int level, char* buf);

}  // namespace dovlog
