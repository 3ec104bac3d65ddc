/*
 * Wraps POSIX file calls so that errno comes back as FileStatus values, and adds small string
 * helpers for paths and text. Deleting and renaming both run path_is_writable first, so a missing
 * or read-only file gives the same status from either. No state is kept between calls.
 */
#include "log/LogFileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace VYNFramework {

bool make_dirs(const std::string& path) {
    // Starting at 1 skips the root slash and keeps path[i - 1] in range. For "/a//b/c" the folders
    // "/a" and "/a//b" are made, the doubled slash is passed over and "c" is left alone.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && path[i - 1] != '/') mkdir(path.substr(0, i).c_str(), 0777);
    }
    return true;
}

int path_is_writable(const std::string& path) {
    if (access(path.c_str(), W_OK) == 0) return FILE_OK;
    switch (errno) {
        case EACCES:
        case EPERM:
        case EROFS:
            return FILE_ACCESS_DENIED;
        case ENOENT:
        case ENOTDIR:
            return FILE_NOT_FOUND;
        default:
            return FILE_OK;
    }
}

int delete_file(const std::string& path) {
    int status = path_is_writable(path);
    if (status != FILE_OK) return status;
    if (unlink(path.c_str()) == 0) return FILE_OK;
    // Removing a file needs write permission on its folder, which the check above did not look at,
    // so a refusal can still turn up here.
    return (errno == EACCES || errno == EPERM) ? FILE_ACCESS_DENIED : FILE_NOT_FOUND;
}

int rename_file(const std::string& from, const std::string& to) {
    int status = path_is_writable(from);
    if (status != FILE_OK) return status;
    // The kernel tests for the target and renames in one step.
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {  // file system without RENAME_NOREPLACE
        struct stat st;
        // lstat also finds a symbolic link whose target is gone. A successful call leaves errno at
        // EINVAL, so EEXIST is set for the printed message.
        if (lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
        } else {
            rc = rename(from.c_str(), to.c_str());
        }
    }
    if (rc == 0) return FILE_OK;
    std::printf("error:%d\n", errno);
    return FILE_FAILED;
}

std::string join_path(const std::string& dir, const std::string& name, char separator) {
    std::string path = dir;
    if (path.empty() || path.back() != separator) path += separator;
    return path + name;
}

int list_dir(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return FILE_FAILED;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    // Read before closedir, which may change errno. After a failure, names keeps the entries read
    // so far.
    int status = errno ? FILE_FAILED : FILE_OK;
    closedir(d);
    return status;
}

int64_t file_size(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    close(fd);
    return size;
}

std::string current_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::vector<std::string> split_string(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // For "a,,b" start goes 0, 2, 3, 5: "a" is taken, the empty piece at 2 is skipped, "b" is
    // taken and 5 ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string trim_string(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace VYNFramework
