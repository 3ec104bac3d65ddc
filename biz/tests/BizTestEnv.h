// Test environment of the business library: a fresh program folder ($LUMAVO_HOME) and settings
// folder ($XDG_CONFIG_HOME) per test, and the log lines of the library collected.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace biztest {

// Creates "<test tmp>/<name>/{home,config}" (emptied first) and points the variables at them.
std::string UseFreshHome(const std::string& name);

// Points every service host of the library's settings at the double's base URL.
void PointServicesAt(const std::string& baseUrl);
// Back to the default settings and built-in addresses.
void ResetServiceSettings();

// Collects every log line while alive.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<std::string> Lines() const;
    // Whether any line holds text.
    bool Contains(const std::string& text) const;
    // Waits until a line holds text; false after 10 s.
    bool WaitFor(const std::string& text);
    // The number of lines holding text, and a wait until there are at least `count`.
    size_t Count(const std::string& text) const;
    bool WaitForCount(const std::string& text, size_t count);

private:
    static void Collect(uintptr_t self, int32_t level, const char* line);
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

}  // namespace biztest
