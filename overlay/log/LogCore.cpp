/*
 * Builds each log line in a stack buffer and hands it to the callback and the listed appenders.
 * vlog joins header, separator and message, then calls write, which also accepts lines finished
 * elsewhere. Settings are atomics, so only the appender list needs the mutex. Level filtering does
 * not happen here: callers ask admits first if they want it.
 */
#include "log/LogCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "comlib/ScopedLock.h"
#include "log/LogLevel.h"

namespace VYNFramework {
namespace {

// Appends to a buffer whose room the caller has checked.
struct LineWriter {
    char* p;

    void text(const char* s) {
        while (*s) *p++ = *s++;
    }
    // Fills from the right, so 5 with width 2 gives "05"; digits beyond the width are lost, which
    // is why callers clamp first.
    void digits(unsigned value, int width) {  // zero-padded to width
        char* end = p + width;
        for (char* q = end; q != p;) {
            *--q = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p = end;
    }
    void number(unsigned long value) {
        // A 64-bit value has at most 20 decimal digits.
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n) *p++ = tmp[--n];
    }
};

// Keeps a date field within two digits; a negative value cast directly to unsigned would print
// unrelated digits.
unsigned clamp2(int v) {
    return static_cast<unsigned>(std::clamp(v, 0, 99));
}

}  // namespace

LogCore::LogCore(const char* separator)
    : m_separator(separator ? separator : ""), m_source(&system_log_source()) {}

void LogCore::set_callback(LogCallback callback, uintptr_t context) {
    // Context goes first: the release store below, paired with the acquire load in write, ensures
    // that a line seeing the new callback does not read a context older than it.
    m_context.store(context, std::memory_order_relaxed);
    m_callback.store(callback, std::memory_order_release);
}

void LogCore::set_source(LogSource* source) {
    m_source.store(source ? source : &system_log_source(), std::memory_order_release);
}

size_t LogCore::format_header(char* out, int level, const char* name) const {
    LogSource& src = source();
    LocalStamp t = src.local_now();
    LineWriter w{out};
    w.text("[");
    w.text(level_name(level));
    w.text("][");
    w.digits(clamp2(t.month), 2);
    w.text(".");
    w.digits(clamp2(t.day), 2);
    w.text(" ");
    w.digits(clamp2(t.hour), 2);
    w.text(":");
    w.digits(clamp2(t.minute), 2);
    w.text(":");
    w.digits(clamp2(t.second), 2);
    w.text(".");
    w.digits(static_cast<unsigned>(std::clamp(t.millisecond, 0, 999)), 3);
    w.text("]-[");
    w.number(src.thread_id());
    w.text("(0)][");
    size_t name_len = strnlen(name, 31);  // names hold at most 31 characters
    std::memcpy(w.p, name, name_len);
    w.p += name_len;
    w.text("]");
    return static_cast<size_t>(w.p - out);
}

void LogCore::vlog(int level, const char* name, const char* format, va_list args) noexcept {
    char line[kHeaderSize + 16 + kMessageSize];
    size_t n = format_header(line, level, name ? name : "");
    // Capped at the 16 bytes reserved between header and message in the buffer above.
    size_t sep = std::min(m_separator.size(), size_t{16});
    std::memcpy(line + n, m_separator.data(), sep);
    n += sep;
    // Ends the line properly when format is null and no message follows.
    line[n] = '\0';
    if (format) std::vsnprintf(line + n, kMessageSize, format, args);
    write(line);
}

void LogCore::write(const char* line) noexcept {
    // Read once, so both outputs of this line follow the same flags even if they change meanwhile.
    uint32_t flags = m_flags.load(std::memory_order_relaxed);
    try {
        LogCallback callback = m_callback.load(std::memory_order_acquire);
        if ((flags & LOG_TO_CALLBACK) && callback)
            callback(m_context.load(std::memory_order_relaxed), threshold(), line);
    } catch (...) {
    }
    if (!(flags & LOG_TO_FILES)) return;
    comLib::ScopedLock lock(m_mutex);
    for (LogAppender* appender : m_appenders) {
        // Caught per appender, so one that throws does not keep the line from those after it.
        try {
            appender->write(line);
        } catch (...) {
        }
    }
}

void LogCore::open_appender(LogAppender& appender, const char* name) {
    comLib::ScopedLock lock(m_mutex);
    if (std::find(m_appenders.begin(), m_appenders.end(), &appender) == m_appenders.end())
        m_appenders.push_back(&appender);
    appender.open(name);
}

void LogCore::clear_appenders() {
    // Waits for a delivery in progress on another thread; once this returns, later lines no longer
    // reach the former appenders.
    comLib::ScopedLock lock(m_mutex);
    m_appenders.clear();
}

}  // namespace VYNFramework
