#include "tools/logs/Utility.h"

#include "platform/home/Home.h"
#include "platform/ini/Profile.h"

namespace lumavo::ulmar {
namespace {

constexpr size_t kConfigBufferChars = 1000;

}  // namespace

CUtility::CUtility() {
    m_strConfigPath = GetExeDir() + "/LogCfg.sys";
}

const std::string& CUtility::GetExeDir() {
    if (m_strExeDir.empty()) m_strExeDir = lumavo_home();
    return m_strExeDir;
}

std::string CUtility::GetConfigString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) {
    return ini::GetProfileString(m_strConfigPath, section, key, defaultValue, kConfigBufferChars);
}

}  // namespace lumavo::ulmar
