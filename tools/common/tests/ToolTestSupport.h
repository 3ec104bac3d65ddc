// Helpers of the tools' tests: a fresh program folder and reading archives back with unzip.
#pragma once

#include <minizip/unzip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumavo::tools::testing {

// A fresh folder below $LUMAVO_TEST_TMP (else /tmp), removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }

private:
    std::filesystem::path m_path;
};

// Writes `data` to `path`, creating its folders.
void WriteFile(const std::string& path, const std::string& data);
// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);

struct ZipEntry {
    std::string name;
    std::string comment;
    std::string data;
    unz_file_info info{};
};

// The entries of an archive in order, with their data inflated; empty when it does not open.
std::vector<ZipEntry> ReadZip(const std::string& path);
// The archive's global comment (empty when none).
std::string ZipComment(const std::string& path);

}  // namespace lumavo::tools::testing
