/*
 * Forwards the static log calls to the process's one CLogManager. The printf-style methods share a
 * macro because va_start has to stand in the function that has the variable arguments, and the
 * macro's return leaves that function. Enabled filters first, and Write checks the level again.
 */
#include "dovlog/Log.h"

#include <cstdarg>

#include "dovlog/CLogManager.h"
#include "dovlog/LogLevel.h"

using dovlog::CLogManager;

// A suppressed line returns before its arguments are touched.
#define DOVLOG_WRITE(level, format)                     \
    do {                                                \
        CLogManager& manager = CLogManager::Instance(); \
        if (!manager.Enabled(level)) return;            \
        va_list args;                                   \
        va_start(args, format);                         \
        manager.Write(level, format, args);             \
        va_end(args);                                   \
    } while (0)

void Log::Initialize(const char* moduleName) {
    CLogManager::Instance().Initialize(moduleName);
}

void Log::Open(const char* name) {
    CLogManager::Instance().Open(name);
}

int Log::GetLogLevel() {
    return CLogManager::Instance().GetLogLevel();
}

// Has no effect while the module has no slot in the table.
void Log::SetLogLevel(int level) {
    CLogManager::Instance().SetLogLevel(level);
}

// The text is not a format: a percent sign in it is logged as it stands.
void Log::Trace(const char* text) {
    CLogManager::Instance().Trace(text);
}

// A negative level passes for every module that has a slot, and such a line also goes to the
// server.
void Log::Trace(int level, const char* format, ...) {
    DOVLOG_WRITE(level, format);
}

// A module without a slot has level -1, so even fatal lines are dropped.
void Log::WFatal(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelFatal, format);
}

void Log::WError(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelError, format);
}

void Log::WWarn(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelWarn, format);
}

void Log::WTrace(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelTrace, format);
}

void Log::WInfo(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelInfo, format);
}

void Log::WDebug(const char* format, ...) {
    DOVLOG_WRITE(dovlog::kLevelDebug, format);
}
