/*
 * Holds the process-wide core and its appenders in one static object and applies configurations to
 * it. Both configure functions share apply_conf, which sets limits and folder before opening the
 * appenders, since the file appender picks its mode and path at opening. Later lines pass through
 * log_write to the core.
 */
#include "log/Log.h"

#include <cstring>
#include <initializer_list>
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

namespace {

// The steps of a configuration on one core and its file appender; `others` are opened before the
// file appender.
void apply_conf(LogCore& core, LogAppenderFile& file, std::initializer_list<LogAppender*> others,
                const LogConf& conf) {
    // strnlen bounds the read, as a completely filled array has no terminating NUL.
    std::string dir(conf.dir, strnlen(conf.dir, sizeof conf.dir));
    if (dir.empty()) dir = "./";
    std::string dir_path = dir.back() == '/' ? dir : dir + "/";
    std::string name(conf.name, strnlen(conf.name, sizeof conf.name));

    core.set_flags(conf.flags);
    if (conf.flags & LOG_TO_FILES) {
        make_dirs(dir_path);
        file.set_directory(dir);
        core.set_threshold(conf.level);
        file.set_file_limit(conf.max_files);
        // Widened before multiplying, since 2097152 KB times 1024 is already 2^31 and would
        // overflow an int.
        if (conf.max_size_kb != 0) file.set_size_limit(int64_t{conf.max_size_kb} * 1024);
        // Held across all the openings, so no line is delivered while only some of the appenders
        // are open; open_appender locks the same mutex again.
        comLib::ScopedLock lock(core.mutex());
        for (LogAppender* other : others) core.open_appender(*other, name.c_str());
        core.open_appender(file, name.c_str());
    }
    if (conf.flags & LOG_TO_CALLBACK) {
        core.set_threshold(conf.level);
        core.set_callback(conf.callback, conf.context);
    }
}

}  // namespace

void log_configure(const LogConf& conf) {
    LogState& s = state();
    apply_conf(s.core, s.file, {&s.console, &s.share_mem}, conf);
}

void log_configure_own(LogCore& core, LogAppenderFile& file, const LogConf& conf) {
    apply_conf(core, file, {}, conf);
}

void log_shutdown() {
    LogState& s = state();
    // Keeps line delivery out until the list is empty and the sinks are closed.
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
    // Both need it: the core stamps line headers, the file appender stamps file names.
    s.core.set_source(source);
    s.file.set_source(source);
}

}  // namespace VYNFramework
