// A program folder for Ulmar's tests: LUMAVO_HOME points at a fresh folder with "sdklog".
#pragma once

#include <cstdlib>
#include <string>

#include "tools/common/tests/ToolTestSupport.h"

namespace lumavo::ulmar::testing {

class UlmarHome {
public:
    UlmarHome() {
        ::setenv("LUMAVO_HOME", m_dir.Path().c_str(), 1);
        std::filesystem::create_directories(m_dir.Path() / "sdklog");
    }
    ~UlmarHome() { ::unsetenv("LUMAVO_HOME"); }

    std::string operator/(const std::string& rel) const { return m_dir / rel; }
    const std::filesystem::path& Path() const { return m_dir.Path(); }
    void SetUploadAddress(const std::string& url) const {
        tools::testing::WriteFile(m_dir / "LogCfg.sys", "[LOG_CFG]\r\nUlmarAddr=" + url + "\r\n");
    }

private:
    tools::testing::TempFolder m_dir;
};

}  // namespace lumavo::ulmar::testing
