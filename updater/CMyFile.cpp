#include "updater/CMyFile.h"

#include <sys/stat.h>

namespace lumavo::estran {

bool CMyFile::Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::FILE* CMyFile::OpenForUpdate(const std::string& path) {
    return std::fopen(path.c_str(), Exists(path) ? "r+b" : "w+b");
}

int64_t CMyFile::SizeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace lumavo::estran
