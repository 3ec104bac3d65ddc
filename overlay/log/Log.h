// The overlay library's process-wide logging: one core, the three appenders and their setup.
#pragma once

#include "log/LogAppenderFile.h"
#include "log/LogConf.h"
#include "log/LogCore.h"

namespace VYNFramework {

// The overlay library's core (threshold 11 and no appender until configured).
LogCore& log_core();
// The file appender of the overlay library (for its folder and current file).
LogAppenderFile& log_file_appender();

// Applies conf: "./" for an empty dir; with LOG_TO_FILES creates the folder, sets threshold, file
// and size limits and lists and opens the console, shared-memory and file appenders (each listed
// once, also when configured twice without a shut-down); with LOG_TO_CALLBACK sets threshold,
// callback and context. The output flags always become conf.flags. Call it from one thread at a
// time.
void log_configure(const LogConf& conf);
// The same for a logging system of its own (a core and its file appender, no console): the
// bandwidth layer's log. Configuring again closes and reopens the file appender.
void log_configure_own(LogCore& core, LogAppenderFile& file, const LogConf& conf);
// Empties the appender list, then closes the console, shared-memory and file appenders.
// Threshold, flags, callback and limits keep their values.
void log_shutdown();
// Delivers a finished line through the overlay library's core.
void log_write(const char* line);
// Replaces the time and thread-id source of lines and stamped file names (null: the system's).
void log_set_source(LogSource* source);

}  // namespace VYNFramework
