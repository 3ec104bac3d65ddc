#include "log/Log.h"

#include <cstring>
#include <string>

#include "comlib/ScopedLock.h"
#include "log/LogAppender.h"
#include "log/LogFileUtil.h"

namespace VYNFramework {
namespace {

// Built on first use (the first logger constructed), so it outlives every static logger.
struct LogState {
    LogCore core;
    LogAppenderConsole console;
    LogAppenderShareMem share_mem;
    LogAppenderFile file;
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

LogCore& log_core() {
    return state().core;
}

LogAppenderFile& log_file_appender() {
    return state().file;
}

void log_configure(const LogConf& conf) {
    LogState& s = state();
    std::string dir(conf.dir, strnlen(conf.dir, sizeof conf.dir));
    if (dir.empty()) dir = "./";
    std::string dir_path = dir.back() == '/' ? dir : dir + "/";
    std::string name(conf.name, strnlen(conf.name, sizeof conf.name));

    s.core.set_flags(conf.flags);
    if (conf.flags & LOG_TO_FILES) {
        make_dirs(dir_path);
        s.file.set_directory(dir);
        s.core.set_threshold(conf.level);
        s.file.set_file_limit(conf.max_files);
        if (conf.max_size_kb != 0) s.file.set_size_limit(int64_t{conf.max_size_kb} * 1024);
        comLib::ScopedLock lock(s.core.mutex());
        s.core.open_appender(s.console, name.c_str());
        s.core.open_appender(s.share_mem, name.c_str());
        s.core.open_appender(s.file, name.c_str());
    }
    if (conf.flags & LOG_TO_CALLBACK) {
        s.core.set_threshold(conf.level);
        s.core.set_callback(conf.callback, conf.context);
    }
}

void log_shutdown() {
    LogState& s = state();
    comLib::ScopedLock lock(s.core.mutex());
    s.core.clear_appenders();
    s.console.close();
    s.share_mem.close();
    s.file.close();
}

void log_write(const char* line) {
    state().core.write(line);
}

void log_set_source(LogSource* source) {
    LogState& s = state();
    s.core.set_source(source);
    s.file.set_source(source);
}

}  // namespace VYNFramework
