/*
 * Gives the tests temporary folders, whole-file reading and writing, and a reader that loads a zip
 * archive into memory through minizip's unzip side. Failures to open come back as marker strings
 * or an empty list, which a test's comparison then shows.
 */
#include "tools/common/tests/ToolTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumavo::tools::testing {

TempFolder::TempFolder() {
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one program.
    static std::atomic<int> counter{0};
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    m_path = std::filesystem::path(base ? base : "/tmp") /
             ("tools-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left a folder of this name.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The marker tells a missing file from an empty one, which reads as an empty string.
    if (!in) return "<missing>";
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<ZipEntry> ReadZip(const std::string& path) {
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return entries;
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        ZipEntry entry;
        char name[512] = {};
        char comment[512] = {};
        unzGetCurrentFileInfo(zip, &entry.info, name, sizeof name, nullptr, 0, comment,
                              sizeof comment);
        entry.name = name;
        entry.comment = comment;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char block[4096];
            int n;
            // The result is the number of bytes inflated, 0 at the end of the entry and negative
            // on an error; either ends the loop.
            while ((n = unzReadCurrentFile(zip, block, sizeof block)) > 0) {
                entry.data.append(block, static_cast<size_t>(n));
            }
            unzCloseCurrentFile(zip);
        }
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

std::string ZipComment(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return "<none>";
    char comment[512] = {};
    // The result is the length read, or negative on an error, which comes back as an empty string
    // like an absent comment.
    const int n = unzGetGlobalComment(zip, comment, sizeof comment);
    unzClose(zip);
    return n > 0 ? std::string(comment, static_cast<size_t>(n)) : std::string();
}

}  // namespace lumavo::tools::testing
