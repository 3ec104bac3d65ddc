// VYNFramework::Logger: the named object through which a class writes log lines.
#pragma once

#include "log/LogCore.h"

#define VYN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

namespace VYNFramework {

// Each entry point formats printf-style and produces one line at its level, unless the core's
// threshold is below that level: then it costs one comparison and formats nothing. Entry points
// never fail towards the caller. A logger may be used from any thread; set_name is not
// synchronised with concurrent logging through the same object.
class Logger {
public:
    // An empty name, writing through the overlay library's core.
    Logger();
    // At most 31 characters of name (null: empty).
    explicit Logger(const char* name);
    // A logger of another logging system.
    Logger(LogCore& core, const char* name);
    virtual ~Logger() = default;

    // Replaces the name by the formatted text, at most 31 characters.
    void set_name(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);
    const char* name() const { return m_name; }

    void fatal(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);  // level 0
    void error(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);  // level 1
    void warn(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);   // level 3
    void trace(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);  // level 5
    void info(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);   // level 7
    void debug(const char* format, ...) VYN_PRINTF_FORMAT(2, 3);  // level 9

private:
    LogCore* m_core;    // not owned
    char m_name[32]{};  // NUL-terminated
};

}  // namespace VYNFramework
