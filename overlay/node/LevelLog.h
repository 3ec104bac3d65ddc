// Log helpers of the node and the transactions: numeric levels, tagged lines, masked secrets.
#pragma once

#include <cstdarg>
#include <string>

#include "log/Logger.h"

namespace VYNFramework {

// Writes `text` through `logger` at `level` when it is 1, 3, 5, 7 or 9, else at level 0.
void write_at_level(Logger& logger, int level, const char* text);
// Whether a line at `level` (mapped as above) would be produced: callers skip formatting else.
bool level_admitted(int level);
// Writes "[<tag>=<value>] " followed by the formatted text (cut to 1023 characters) at `level`
// as write_at_level does; formats nothing when the level is not admitted.
void vlog_tagged(Logger& logger, int level, const char* tag, const char* value, const char* format,
                 va_list args);

// A secret (session text, token, digest) as log lines show it: its first four characters
// followed by "***", or "***" alone for a shorter text.
std::string masked(const std::string& secret);

// An application message text (custom messages, lookup user messages, command payloads may carry
// tokens) as log lines show it: the text before its first '{' (at most 32 characters) followed by
// "{...}" when a body follows, and the length, e.g. "USER_KICKED{...} (58 bytes)".
std::string message_summary(const char* text, size_t length);
std::string message_summary(const std::string& text);

}  // namespace VYNFramework
