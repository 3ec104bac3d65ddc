// A log manager on a private key file, level table, console and fixed clock.
#pragma once

#include <cstdarg>
#include <memory>
#include <optional>
#include <string>

#include "dovlog/CLogManager.h"
#include "dovlog/tests/TestSupport.h"
#include "platform/registry/KeyFile.h"

namespace dovlog::test {

constexpr const char* kLogManagerKey = "SOFTWARE\\Halvenor\\LogManager";

// The stamp every line of a ManagerTest carries.
constexpr const char* kStamp = "11-04 09:05:03.007 - ";

class ManagerTest : public testing::Test {
protected:
    ManagerTest() : m_console(std::tmpfile()) {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) m_savedXdg = xdg;
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_keys = lumavo::registry::KeyFile();
    }
    ~ManagerTest() override {
        std::fclose(m_console);
        if (m_savedXdg)
            setenv("XDG_CONFIG_HOME", m_savedXdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // The system's environment (settings from $XDG_CONFIG_HOME) with a private level table and
    // console, a fixed clock, and a small server queue with short retries.
    LogEnvironment Env() const {
        LogEnvironment env = LogEnvironment::System();
        env.clock = [] { return LocalTime(2013, 11, 4, 9, 5, 3, 7); };
        env.levelTableName = m_table.str();
        env.console = m_console;
        env.serverQueueBound = 100;
        env.serverRetryDelay = std::chrono::milliseconds(10);
        return env;
    }
    std::unique_ptr<CLogManager> Manager() const { return std::make_unique<CLogManager>(Env()); }

    void SetKey(const char* name, const std::string& value) {
        ASSERT_TRUE(m_keys.WriteString(kLogManagerKey, name, value));
    }

    static void Write(CLogManager& log, int level, const char* format, ...)
        __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        log.Write(level, format, args);
        va_end(args);
    }

    TempFolder m_dir;
    TableName m_table;
    std::optional<std::string> m_savedXdg;
    lumavo::registry::KeyFile m_keys{""};
    FILE* m_console;
};

}  // namespace dovlog::test
