/*
 * Works out the report folders' paths on first request and creates the folders then.
 */
#include "tools/crash/ReportFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace lumavo::gallith {

bool CreateDirectories(const std::string& path) {
    // Starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here, then "/a/b/c"
    // below.
    for (size_t pos = 1; pos < path.size(); ++pos) {
        if (path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0700);  // the folder itself holds dumps or logs: the owner's alone
    return true;
}

CReportFolders::CReportFolders(std::string programFolder) : m_moduleDir(std::move(programFolder)) {}

const std::string& CReportFolders::Ensure(std::string& path, const char* name) {
    // An empty path means not asked for yet; later calls return the stored path without touching
    // the disk.
    if (path.empty()) {
        path = m_moduleDir + "/" + name;
        CreateDirectories(path);
    }
    return path;
}

const std::string& CReportFolders::GetCrashRptDir() {
    return Ensure(m_crashRptDir, "crashrpt");
}

const std::string& CReportFolders::GetSdkLogDir() {
    return Ensure(m_sdkLogDir, "sdklog");
}

const std::string& CReportFolders::GetLogDir() {
    return Ensure(m_logDir, "log");
}

}  // namespace lumavo::gallith
