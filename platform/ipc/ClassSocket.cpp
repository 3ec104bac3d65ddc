/*
 * Builds the path of a class socket inside a per-user folder, after checking the folder's owner
 * and mode and the characters and length of the name.
 */
#include "platform/ipc/ClassSocket.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumavo::ipc {

std::optional<std::string> RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
    const std::string folder = std::string(runtime) + "/lumavo";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    // lstat does not follow links, so a symlink here is refused. Mode 0755 fails because 0755 &
    // 0077 is 0055.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return std::nullopt;
    return folder;
}

std::optional<std::string> ClassSocketPath(const std::string& folder, const std::string& className) {
    if (className.empty()) return std::nullopt;
    for (const char c : className) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so
        // below 0x20.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    std::string path = folder + "/" + className + ".sock";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return path;
}

}  // namespace lumavo::ipc
