/*
 * Asks the environment first and the executable's link second, afresh on every call, so a changed
 * setting counts at once.
 */
#include "platform/home/Home.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumavo::platform {

std::string ProgramFolder() {
    if (const char* home = std::getenv("LUMAVO_HOME"); home != nullptr && *home != '\0') {
        // A lone "/" is kept, since an empty result means "not found".
        std::string folder = home;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path().string();
}

}  // namespace lumavo::platform
