// The folders of Gallith beside the program: "crashrpt", "sdklog" and "log". Each path is
// computed once per object; asking for one of the three creates it (with every missing parent)
// when missing. Folder creation failures are ignored, as a later open of a file there reports.
#pragma once

#include <string>

namespace lumavo::gallith {

// Creates the folder (mode 0700) and its missing parents (0755); always reports success. An
// existing folder keeps its mode.
bool CreateDirectories(const std::string& path);

class CReportFolders {
public:
    explicit CReportFolders(std::string programFolder);

    const std::string& GetModuleDir() const { return m_moduleDir; }
    const std::string& GetCrashRptDir();
    const std::string& GetSdkLogDir();
    const std::string& GetLogDir();

private:
    const std::string& Ensure(std::string& path, const char* name);

    std::string m_moduleDir;
    std::string m_crashRptDir;
    std::string m_sdkLogDir;
    std::string m_logDir;
};

}  // namespace lumavo::gallith
