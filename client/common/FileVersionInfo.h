// CFileVersionInfo: the version record of a program or package (platform/version's ELF note in
// place of the version resource). Every field is zero or empty before Load and after a failed
// load, so a file without a record reads as 0.0.0.0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veltro {

class CFileVersionInfo {
public:
    // Clears the record, keeps the path (up to 518 bytes) and reads the note: 1 on success, 0
    // when the file has none.
    int Load(const std::string& path);
    // Major, minor, build, revision of the file version; returns 1.
    int GetFileVersion(uint16_t parts[4]) const;

    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    uint32_t fileFlags = 0;
    uint32_t fileOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    std::string path;
    std::string companyName;
    std::string productName;
    std::string fileDescription;
};

}  // namespace veltro
