/*
 * Isolates a business-library test from the machine and lets it watch the library's log. Folders
 * and hosts are set through process-wide state (environment variables and static settings), so
 * what one test sets stays for the next until it is replaced. Log lines arrive through one hook,
 * are stored under a mutex and wake waiting tests through a condition variable.
 */
#include "biz/tests/BizTestEnv.h"

#include <cstdlib>

#include "biz/Protocols/ServiceAddresses.h"
#include "biz/Tools/BizSettings.h"
#include "platform/log/Log.h"

namespace biztest {

std::string UseFreshHome(const std::string& name) {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/" + name;
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/home' '" + dir + "/config'";
    // On failure the result is empty and both variables keep their old values.
    if (std::system(command.c_str()) != 0) return {};
    setenv("LUMAVO_HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    return dir;
}

void PointServicesAt(const std::string& baseUrl) {
    BizSettings s;
    s.passportHost = s.userCenterHost = s.mainHost = s.terminalHost = s.uploadHost = baseUrl;
    BizSettings::Set(s);
    ServiceAddresses::Set({});
}

void ResetServiceSettings() {
    BizSettings::Set(BizSettings());
    ServiceAddresses::Set({});
}

LogLines::LogLines() {
    // The hook holds a bare pointer to this object, which the destructor has to take back.
    lumavo::log::SetLineHook(&LogLines::Collect, reinterpret_cast<uintptr_t>(this));
}

LogLines::~LogLines() {
    lumavo::log::SetLineHook(nullptr, 0);
}

void LogLines::Collect(uintptr_t self, int32_t, const char* line) {
    auto* lines = reinterpret_cast<LogLines*>(self);
    {
        std::lock_guard<std::mutex> guard(lines->m_lock);
        lines->m_lines.emplace_back(line);
    }
    lines->m_changed.notify_all();
}

bool LogLines::WaitFor(const std::string& text) {
    return WaitForCount(text, 1);
}

size_t LogLines::Count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
}

bool LogLines::WaitForCount(const std::string& text, size_t count) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
        // Scans m_lines directly: m_lock is already held here, and Lines() or Count() would lock
        // it a second time.
        size_t n = 0;
        for (const std::string& line : m_lines) n += line.find(text) != std::string::npos;
        return n >= count;
    });
}

std::vector<std::string> LogLines::Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

bool LogLines::Contains(const std::string& text) const {
    for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace biztest
