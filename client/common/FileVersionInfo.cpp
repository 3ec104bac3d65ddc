/*
 * Fills a version record from a file's version note; each load starts from a blank record, so no
 * version of an earlier file survives a failed read.
 */
#include "client/common/FileVersionInfo.h"

namespace veltro {

namespace {

constexpr size_t kMaxVersionPath = 518;

}  // namespace

int CFileVersionInfo::Load(const std::string& file) {
    *this = CFileVersionInfo{};
    path = file.substr(0, kMaxVersionPath);
    // The note is read through the full name; only the stored path is cut.
    const auto record = lumavo::version::ReadVersionNote(file);
    if (!record) return 0;
    static_cast<lumavo::version::VersionRecord&>(*this) = *record;
    return 1;
}

int CFileVersionInfo::GetFileVersion(uint16_t parts[4]) const {
    for (size_t i = 0; i < 4; ++i) parts[i] = fileVersion[i];
    return 1;
}

}  // namespace veltro
