// Shared helpers of the downloader and updater tests: temporary folders, package bytes, files.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "testing/fswatch/FolderWatch.h"

namespace lumavo::estran::testing {

// Owns a uniquely named folder from construction to destruction. path() stays empty if the folder
// could not be made. Copying is disabled because two owners would remove the same folder.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        const std::string parent = base != nullptr && *base != '\0' ? base : "/tmp";
        std::filesystem::create_directories(parent);
        // mkdtemp overwrites the six X characters in place, so it needs this writable string.
        std::string pattern = parent + "/estranXXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// `size` bytes that differ with `seed` and with the position.
inline std::string PackageBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps modulo 2^32, so equal size and seed give equal bytes on each run.
    // The top byte is taken below because the low bits of such a generator repeat after short
    // periods.
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    // A folder that does not exist gives an empty set, the same as an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// Waits (on inotify events of its folder) until the file holds at least `size` bytes.
inline bool WaitForFileSize(const std::string& path, uintmax_t size,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return doubles::WaitInFolder(std::filesystem::path(path).parent_path().string(), timeout, [&] {
        std::error_code missing;
        const uintmax_t held = std::filesystem::file_size(path, missing);
        // On an error file_size returns the largest uintmax_t, which would pass the size
        // comparison, so the error is tested first.
        return !missing && held >= size;
    });
}

}  // namespace lumavo::estran::testing
