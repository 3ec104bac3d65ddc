/*
 * Passes printf-style calls on to a LogCore together with the logger's name, after the core has
 * admitted the level. One macro generates the entry points, so they differ only in name and level.
 */
#include "log/Logger.h"

#include <cstdio>
#include <cstring>

#include "log/Log.h"
#include "log/LogLevel.h"

namespace VYNFramework {

Logger::Logger() : Logger(log_core(), nullptr) {}

Logger::Logger(const char* name) : Logger(log_core(), name) {}

Logger::Logger(LogCore& core, const char* name) : m_core(&core) {
    // strncpy adds no terminator to a longer name; the zero-filled array keeps byte 31 as the end.
    if (name) std::strncpy(m_name, name, sizeof m_name - 1);
}

void Logger::set_name(const char* format, ...) {
    std::memset(m_name, 0, sizeof m_name);
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_name, sizeof m_name, format, args);
    va_end(args);
}

// The level test comes before va_start, so a rejected line returns with no argument list to close.
#define VYN_LOGGER_ENTRY(function, level)            \
    void Logger::function(const char* format, ...) { \
        if (!m_core->admits(level)) return;          \
        va_list args;                                \
        va_start(args, format);                      \
        m_core->vlog(level, m_name, format, args);   \
        va_end(args);                                \
    }

VYN_LOGGER_ENTRY(fatal, LOG_FATAL)
VYN_LOGGER_ENTRY(error, LOG_ERROR)
VYN_LOGGER_ENTRY(warn, LOG_WARN)
VYN_LOGGER_ENTRY(trace, LOG_TRACE)
VYN_LOGGER_ENTRY(info, LOG_INFO)
VYN_LOGGER_ENTRY(debug, LOG_DEBUG)

#undef VYN_LOGGER_ENTRY

}  // namespace VYNFramework
