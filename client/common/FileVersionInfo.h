// CFileVersionInfo: the version record of a program or package (platform/version's ELF note in
// place of the version resource) and the path it was read from. Every field is zero or empty
// before Load and after a failed load, so a file without a record reads as 0.0.0.0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/version/VersionNote.h"

namespace veltro {

class CFileVersionInfo : public lumavo::version::VersionRecord {
public:
    // Clears the record, keeps the path (up to 518 bytes) and reads the note: 1 on success, 0
    // when the file has none.
    int Load(const std::string& file);
    // Major, minor, build, revision of the file version; returns 1.
    int GetFileVersion(uint16_t parts[4]) const;

    std::string path;
};

}  // namespace veltro
