// File helpers of the downloader. Stateless; any thread may call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumavo::estran {

class CMyFile {
public:
    // True when the path exists and is not a folder.
    static bool Exists(const std::string& path);
    // The file opened for reading and writing: "r+b" when it exists, else "w+b"; null on failure.
    static std::FILE* OpenForUpdate(const std::string& path);
    // The file's size; 0 when it does not exist.
    static int64_t SizeOf(const std::string& path);
};

}  // namespace lumavo::estran
