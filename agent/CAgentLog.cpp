/*
 * Turns printf-style calls into single lines of the logging library, which the facade's
 * constructor opens once. The four level methods come from one macro, check the enabled flag and
 * add the prefix; stack lines skip both and share Write. The levels end in the same trace call, so
 * the written line does not show which one was used.
 */
#include "agent/CAgentLog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dovlog/Log.h"
#include "platform/home/Home.h"

namespace morvik {
namespace {

constexpr const char* kAgentPrefix = "[Morvik] ";

}  // namespace

const std::string& CAgentLog::GetLogFolder() {
    // The lambda runs once, even when several threads call first. A home of "/opt/x" gives
    // "/opt/x/sdklog/"; an empty one gives the relative "sdklog/".
    static const std::string g_strLogFolder = [] {
        std::string home = lumavo::lumavo_home();
        std::string folder = home + (home.empty() || home.back() == '/' ? "" : "/") + "sdklog/";
        mkdir(folder.c_str(), 0755);  // an existing folder or a failure is ignored
        return folder;
    }();
    return g_strLogFolder;
}

CAgentLog::CAgentLog() {
    std::string module = GetLogFolder() + "ZrSipSDK";
    Log::Initialize(module.c_str());
    Log::Open(nullptr);
    Log::SetLogLevel(5);
}

CAgentLog& CAgentLog::Instance() {
    static CAgentLog* log = new CAgentLog();  // lives to the end of the process
    return *log;
}

void CAgentLog::Enable() { m_bEnabled.store(true, std::memory_order_release); }
void CAgentLog::Release() { m_bEnabled.store(false, std::memory_order_release); }

void CAgentLog::Write(const char* prefix, const char* format, va_list args) {
    try {
        char line[kLineSize];
        std::memset(line, 0, sizeof(line));
        size_t used = std::strlen(prefix);
        std::memcpy(line, prefix, used);
        // The size is what the prefix leaves: 1024 - 9 = 1015 bytes after "[Morvik] ", so 1014
        // characters and the zero. A null format writes the prefix alone.
        if (format) std::vsnprintf(line + used, sizeof(line) - used, format, args);
        // Passed through "%s" so that percent signs already in the text are not taken as
        // conversions.
        Log::WTrace("%s", line);
    } catch (...) {
    }
}

#define MORVIK_AGENT_LINE(name)                         \
    void CAgentLog::name(const char* format, ...) {     \
        if (!Enabled()) return;                         \
        va_list args;                                   \
        va_start(args, format);                         \
        Write(kAgentPrefix, format, args);              \
        va_end(args);                                   \
    }
MORVIK_AGENT_LINE(Info)
MORVIK_AGENT_LINE(Warn)
MORVIK_AGENT_LINE(Error)
MORVIK_AGENT_LINE(Fatal)
#undef MORVIK_AGENT_LINE

void CAgentLog::WriteStackLine(const char* format, va_list args) {
    Write("", format, args);
}

}  // namespace morvik
