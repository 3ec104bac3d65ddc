/*
 * Maps numeric levels to logger calls and shortens texts before they are logged. Filtering and
 * writing share one level mapping, so a line is judged at the level it is written at.
 */
#include "node/LevelLog.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "log/Log.h"
#include "log/LogLevel.h"

namespace VYNFramework {
namespace {

int effective_level(int level) {
    switch (level) {
        case LOG_ERROR:
        case LOG_WARN:
        case LOG_TRACE:
        case LOG_INFO:
        case LOG_DEBUG:
            return level;
        // An unlisted level, such as 4, is treated as fatal rather than dropped.
        default:
            return LOG_FATAL;
    }
}

}  // namespace

bool level_admitted(int level) {
    return log_core().admits(effective_level(level));
}

void write_at_level(Logger& logger, int level, const char* text) {
    switch (effective_level(level)) {
        // The text is passed as an argument, never as the format, so a percent sign in it is
        // harmless.
        case LOG_ERROR:
            logger.error("%s", text);
            break;
        case LOG_WARN:
            logger.warn("%s", text);
            break;
        case LOG_TRACE:
            logger.trace("%s", text);
            break;
        case LOG_INFO:
            logger.info("%s", text);
            break;
        case LOG_DEBUG:
            logger.debug("%s", text);
            break;
        default:
            logger.fatal("%s", text);
            break;
    }
}

void vlog_tagged(Logger& logger, int level, const char* tag, const char* value, const char* format,
                 va_list args) {
    if (!level_admitted(level)) return;
    char text[1024] = {};
    std::vsnprintf(text, sizeof text, format, args);
    // After the brackets, the NUL and a full 1023-character text, 172 characters remain for tag
    // and value; beyond that the end of the text is cut.
    char line[1200];
    std::snprintf(line, sizeof line, "[%s=%s] %s", tag, value, text);
    write_at_level(logger, level, line);
}

std::string masked(const std::string& secret) {
    if (secret.size() <= 4) return "***";
    return secret.substr(0, 4) + "***";
}

std::string message_summary(const char* text, size_t length) {
    constexpr size_t kHeadLimit = 32;
    if (text == nullptr) return "(null)";
    const std::string_view whole(text, length);
    const size_t brace = whole.find('{');
    // Without a brace, find gives npos, the largest value, so the other limits decide: 40 plain
    // characters become the first 32, "..." and " (40 bytes)".
    const size_t head_length = std::min({brace, length, kHeadLimit});
    std::string summary(whole.substr(0, head_length));
    if (head_length < length) summary += brace == head_length ? "{...}" : "...";
    summary += " (" + std::to_string(length) + " bytes)";
    return summary;
}

std::string message_summary(const std::string& text) {
    return message_summary(text.data(), text.size());
}

}  // namespace VYNFramework
