// LogCore: the part of a logging system that builds lines and hands them out.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "comlib/Mutex.h"
#include "log/LogAppender.h"
#include "log/LogConf.h"
#include "log/LogSource.h"

namespace VYNFramework {

// One core per logging system: the overlay library has one (log_core()); a library that carries
// the same logger with another line layout builds its own with another separator.
//
// A line reads "[LV][MM.DD hh:mm:ss.mmm]-[<thread id>(0)][<logger name>]" + separator + message,
// the message cut to 1023 characters. A line goes to the callback (flag LOG_TO_CALLBACK, outside
// the lock, with the threshold as its level argument) and then to every listed appender (flag
// LOG_TO_FILES, under the log mutex, in list order).
//
// Threads: any thread may log at any time. Threshold, flags and callback are atomics read without
// a lock. Appenders are not owned; each must outlive its listing. Lock order: the log mutex, then
// an appender's own lock.
class LogCore {
public:
    static constexpr int kInitialThreshold = 11;
    static constexpr size_t kHeaderSize = 256;    // room of the header
    static constexpr size_t kMessageSize = 1024;  // room of the message, with its NUL

    explicit LogCore(const char* separator = "");
    LogCore(const LogCore&) = delete;
    LogCore& operator=(const LogCore&) = delete;

    // Whether a line of this level is produced: one relaxed load and a comparison.
    bool admits(int level) const { return level <= m_threshold.load(std::memory_order_relaxed); }

    // Builds the line of one log call and delivers it. Never throws.
    void vlog(int level, const char* name, const char* format, va_list args) noexcept;
    // Delivers a finished line. Never throws.
    void write(const char* line) noexcept;

    void set_threshold(int level) { m_threshold.store(level, std::memory_order_relaxed); }
    int threshold() const { return m_threshold.load(std::memory_order_relaxed); }
    void set_flags(uint32_t flags) { m_flags.store(flags, std::memory_order_relaxed); }
    uint32_t flags() const { return m_flags.load(std::memory_order_relaxed); }
    void set_callback(LogCallback callback, uintptr_t context);
    // nullptr restores system_log_source().
    void set_source(LogSource* source);
    LogSource& source() const { return *m_source.load(std::memory_order_acquire); }

    // Appends an appender and opens it with name. An appender already listed is opened again but
    // not listed twice.
    void open_appender(LogAppender& appender, const char* name);
    // Empties the list; closing is left to the owner of the appenders.
    void clear_appenders();

    // Held while the appender list changes and while a line is written to the appenders.
    comLib::Mutex& mutex() { return m_mutex; }

private:
    size_t format_header(char* out, int level, const char* name) const;

    const std::string m_separator;
    std::atomic<int> m_threshold{kInitialThreshold};
    std::atomic<uint32_t> m_flags{LOG_TO_FILES};
    std::atomic<LogCallback> m_callback{nullptr};
    std::atomic<uintptr_t> m_context{0};
    std::atomic<LogSource*> m_source;
    comLib::Mutex m_mutex;                  // the log mutex
    std::vector<LogAppender*> m_appenders;  // guarded by m_mutex; not owned
};

}  // namespace VYNFramework
