// The agent's log facade over dovLog: every line is "[Morvik] " and the text, cut to fit 1024
// bytes with its zero, written as a trace line of the logging library into
// "<program folder>/sdklog/ZrSipSDK.log" (the program folder is $LUMAVO_HOME when set).
//
// Lines are dropped until Enable (the start of SIP_Construct) and again after Release (the end of
// SIP_Destruct); the SIP stack's own lines (WriteStackLine) are written also while disabled.
// The facade is process-wide and never freed: Release only disables it, so a line from another
// thread can never reach a deleted object. Any thread may log. Secrets are never passed here.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

namespace morvik {

class CAgentLog {
public:
    // The facade; the first call finds the log folder and binds the logging library.
    static CAgentLog& Instance();

    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Enable();
    void Release();
    bool Enabled() const { return m_bEnabled.load(std::memory_order_acquire); }

    // A line of the SIP stack, without prefix, written whatever the enabled state.
    void WriteStackLine(const char* format, va_list args);

    // "<program folder>/sdklog/", created once per process and kept (g_strLogFolder).
    static const std::string& GetLogFolder();

    static constexpr size_t kLineSize = 1024;

private:
    CAgentLog();
    void Write(const char* prefix, const char* format, va_list args);

    std::atomic<bool> m_bEnabled{false};
};

}  // namespace morvik
