// LogConf: the log configuration record the application hands to the library by address.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// The application's line callback: (context, configured level threshold, NUL-terminated line).
typedef void (*LogCallback)(uintptr_t context, int32_t level, const char* line);
}

namespace VYNFramework {

enum LogFlags : uint32_t {
    LOG_TO_FILES = 1,     // create the log folder; open the console, shared-memory and file outputs
    LOG_TO_CALLBACK = 2,  // hand every line to the callback
};

// Layout is fixed (it crosses the library boundary); the callback pointer grows on 64 bits.
struct LogConf {
    uint32_t flags = LOG_TO_FILES;
    int32_t level = 0;               // level threshold
    uintptr_t context = 0;           // first argument of the callback (pointer-sized)
    LogCallback callback = nullptr;  // may be null
    char dir[64] = {};               // log folder; empty means "./"
    int32_t max_files = 0;           // <= 0: dated files by line count; N > 0: N files by size
    int32_t max_size_kb = 10240;     // size limit of the current file; 0 keeps the old limit
    char name[64] = {};              // tag that begins every log file name
};

static_assert(offsetof(LogConf, callback) == 16 && offsetof(LogConf, dir) == 24 &&
                  offsetof(LogConf, max_files) == 88 && offsetof(LogConf, name) == 96 &&
                  sizeof(LogConf) == 160,
              "LogConf keeps its field order; only the callback pointer grows on 64 bits");

}  // namespace VYNFramework
