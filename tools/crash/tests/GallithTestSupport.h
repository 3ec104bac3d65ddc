// A program folder for Gallith's tests (LUMAVO_HOME) and an FTP server with the upload account.
#pragma once

#include <cstdlib>
#include <string>

#include "testing/ftp/FtpServer.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/crash/UploadSettings.h"

namespace lumavo::gallith::testing {

// The fixture starts its server with this account and SettingsFor uses the same one, so a login
// succeeds by default.
inline constexpr const char* kFtpUser = "cyyteoqi";
inline constexpr const char* kFtpPassword = "vexaly-Secret-7";

// The variable belongs to the whole process, so keep one home alive at a time: a second would
// redirect the first, and whichever ends first unsets it for both.
class GallithHome {
public:
    GallithHome() { ::setenv("LUMAVO_HOME", m_dir.Path().c_str(), 1); }
    ~GallithHome() { ::unsetenv("LUMAVO_HOME"); }

    std::string operator/(const std::string& rel) const { return m_dir / rel; }
    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::string Folder() const { return m_dir.Path().string(); }
    // The name is written unescaped, so a line break in it would start a new line of the file.
    // Each call replaces the previous user.
    void SetUser(const std::string& user) const {
        tools::testing::WriteFile(m_dir / "UserConfig.ini",
                                  "[LastestAutoLoginUser]\r\nUserName=" + user + "\r\n");
    }
    // The crash files and logs a report collects.
    void AddReportFiles() const {
        tools::testing::WriteFile(m_dir / "crashrpt/CRASH.DMP", std::string("MDMP\0\x01\x02", 7));
        tools::testing::WriteFile(m_dir / "crashrpt/ERRORLOG.TXT", "SIGSEGV at 0x0\n");
        tools::testing::WriteFile(m_dir / "log/Veltro.log", "application start.\n");
        tools::testing::WriteFile(m_dir / "sdklog/VYN.log", "[INFO] join\n");
        tools::testing::WriteFile(m_dir / "sdklog/oSIP.txt", "REGISTER\n");
    }

private:
    tools::testing::TempFolder m_dir;
};

// A test passes another password to provoke a refused login; address and user still match the
// server.
inline FtpUploadSettings SettingsFor(const doubles::FtpServer& server,
                                     const std::string& password = kFtpPassword) {
    return {server.FileUrl(), kFtpUser, password};
}

}  // namespace lumavo::gallith::testing
