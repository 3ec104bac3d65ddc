/*
 * Feeds printf-style lines from FileLogger into one process-wide logging core that writes to files
 * and, when a hook is set, to a callback. The first OpenLogger fixes folder, limits, threshold and
 * file tag under openLock; later calls return the same logger and ignore their arguments.
 * SetDefaultName must therefore come before it. Once a logger is handed out lineName no longer
 * changes, so Write can read it without the lock.
 */
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "log/LogAppenderFile.h"
#include "log/LogCore.h"
#include "log/LogFileUtil.h"
#include "platform/home/Home.h"

namespace {

std::string DefaultLogFolder() {
    return lumavo::lumavo_home() + "/log";
}

// The one logging system of the process; built on first use and never destroyed, so that loggers
// kept in static objects can write until the end.
struct LogSystem {
    VYNFramework::LogCore core{" "};
    VYNFramework::LogAppenderFile file;
    std::mutex openLock;
    bool opened = false;
    std::string defaultTag = "talvobiz";  // file tag for an empty name
    std::string lineName = "TalvoBiz";
};

LogSystem& System() {
    static LogSystem* system = new LogSystem();
    return *system;
}

class FileLogger final : public ILogger {
public:
    void Write(int level, int, const char* file, const char* function, int line,
               const char* format, ...) override {
        LogSystem& sys = System();
        if (!sys.core.admits(level) || !format) return;
        char message[VYNFramework::LogCore::kMessageSize];
        int head = std::snprintf(message, sizeof(message), "[%s][%s:%d] ", file ? file : "",
                                 function ? function : "", line);
        if (head < 0) return;
        // snprintf returns the length the whole prefix would have had. When that exceeds the
        // buffer, used becomes size - 1 and the call below has room only for the closing zero.
        size_t used = std::min(static_cast<size_t>(head), sizeof(message) - 1);
        va_list args;
        va_start(args, format);
        std::vsnprintf(message + used, sizeof(message) - used, format, args);
        va_end(args);
        // The finished text goes through "%s", so a percent sign in it, say "50%d", is not read as
        // a format a second time.
        CoreLog(level, "%s", message);
    }

private:
    static void CoreLog(int level, const char* format, ...) LUMAVO_LOG_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        LogSystem& sys = System();
        sys.core.vlog(level, sys.lineName.c_str(), format, args);
        va_end(args);
    }
};

}  // namespace

ILogger* OpenLogger(const char* name, const char* folder, int, int threshold, int maxBytes,
                    int maxFiles) {
    LogSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.openLock);
    static FileLogger* logger = new FileLogger();  // outlives every static object
    if (!sys.opened) {
        std::string dir = folder && *folder ? folder : DefaultLogFolder();
        VYNFramework::make_dirs(dir + "/");  // creates every level up to the last '/'
        sys.file.set_directory(dir);
        sys.file.set_file_limit(maxFiles > 0 ? maxFiles : 10);
        // 0x200000 is 2 MiB; a zero or negative limit falls back to the default.
        sys.file.set_size_limit(maxBytes > 0 ? maxBytes : 0x200000);
        sys.core.set_threshold(threshold);
        sys.core.open_appender(sys.file, name && *name ? name : sys.defaultTag.c_str());
        sys.opened = true;
    }
    return logger;
}

namespace lumavo::log {

void SetDefaultName(const char* fileTag, const char* lineName) {
    LogSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.openLock);
    // A null lineName also leaves the tag unchanged, so both names change together or not at all.
    if (sys.opened || !fileTag || !*fileTag || !lineName) return;
    sys.defaultTag = fileTag;
    sys.lineName = lineName;
}

void SetLineHook(LogCallback callback, uintptr_t context) {
    LogSystem& sys = System();
    sys.core.set_callback(callback, context);
    // Files stay on either way; a null callback only drops the callback flag.
    uint32_t flags = VYNFramework::LOG_TO_FILES;
    if (callback) flags |= VYNFramework::LOG_TO_CALLBACK;
    sys.core.set_flags(flags);
}

}  // namespace lumavo::log
