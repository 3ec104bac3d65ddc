// The outside `Log` library: OpenLogger hands out a logger whose second operation writes one line
// with the source file, the function and the line number of the call.
//
// Lines go through a logging core of their own (the overlay logger's line layout, a blank as
// separator) to "<tag>.log" in the log folder, rotated by size. Any thread may log; a logger lives
// until the process ends.
#pragma once

#include <cstdint>

#include "log/LogConf.h"

#define LUMAVO_LOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

class ILogger {
public:
    virtual ~ILogger() = default;
    // One line "[<file>][<function>:<line>] <message>". level: 0 fatal .. 5 debug; number is kept
    // for the caller's own use and not written.
    virtual void Write(int level, int number, const char* file, const char* function, int line,
                       const char* format, ...) LUMAVO_LOG_PRINTF(7, 8) = 0;
};

// name: the file tag ("talvobiz" when null or empty). folder: the log folder (null or empty:
// "$LUMAVO_HOME/log/", else "log/" beside the program). levelMask is kept for compatibility;
// threshold: lines above it are dropped; maxBytes: the size of one file; maxFiles: files kept.
// Never null.
ILogger* OpenLogger(const char* name, const char* folder, int levelMask, int threshold,
                    int maxBytes, int maxFiles);

namespace lumavo::log {

// The file tag used for an empty name ("talvobiz") and the name in each line ("TalvoBiz") of this
// binary's logging system; only before its first OpenLogger, later calls change nothing.
void SetDefaultName(const char* fileTag, const char* lineName);

// Test hook: every line also goes to callback (null stops it).
void SetLineHook(LogCallback callback, uintptr_t context);

}  // namespace lumavo::log
