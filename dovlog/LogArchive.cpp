/*
 * Sorts a log folder's closed files into sub-folders named after the local day of their last
 * change. Each candidate is opened, checked and locked before it is renamed, and whatever fails a
 * step stays in place uncounted.
 */
#include "dovlog/LogArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

namespace dovlog {
namespace {

bool IsOwnLogFileName(std::string_view name) {
    constexpr std::string_view kSuffix = ".log";
    return !name.empty() && name.front() != '.' && name.size() > kSuffix.size() &&
           name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// Moves base + name into its day's sub-folder while holding the file's lock, so that no writer
// opens it in between; false when it stays.
bool MoveToDayFolder(const std::string& base, const char* name) {
    std::string from = base + name;
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a FIFO named like a log
    // from blocking the open.
    int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool moved = false;
    struct stat st {};
    std::tm tm{};
    char day[32];
    // A writer's shared lock makes this exclusive request fail at once, so a log in use is left
    // alone.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        localtime_r(&st.st_mtim.tv_sec, &tm) && std::strftime(day, sizeof day, "%Y-%m-%d", &tm)) {
        std::string folder = base + day;
        moved = (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) &&
                rename(from.c_str(), (folder + '/' + name).c_str()) == 0;
    }
    // Also releases the lock, hence only after the rename.
    close(fd);
    return moved;
}

}  // namespace

int ArchiveLogFolder(const std::string& folder) {
    if (folder.empty()) return 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    std::string base = folder.back() == '/' ? folder : folder + '/';
    int moved = 0;
    while (dirent* entry = readdir(dir)) {
        // Day folders do not end in ".log", so those made during the scan are not picked up.
        if (IsOwnLogFileName(entry->d_name) && MoveToDayFolder(base, entry->d_name)) ++moved;
    }
    closedir(dir);
    return moved;
}

}  // namespace dovlog
