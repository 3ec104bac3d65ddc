// CUtility: Ulmar's configuration reader. The program folder comes from lumavo_home() on first
// request and is kept; the configuration file is "<program folder>/LogCfg.sys".
#pragma once

#include <string>
#include <string_view>

namespace lumavo::ulmar {

class CUtility {
public:
    CUtility();
    virtual ~CUtility() = default;

    // The program folder, without a trailing '/'.
    const std::string& GetExeDir();
    // The value from the configuration file, read with a buffer of 1000 characters (at most 999
    // are used), or `defaultValue` when the file, the section or the key is missing.
    std::string GetConfigString(std::string_view section, std::string_view key,
                                std::string_view defaultValue);

private:
    std::string m_strExeDir;
    std::string m_strConfigPath;
};

}  // namespace lumavo::ulmar
