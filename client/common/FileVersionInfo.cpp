#include "client/common/FileVersionInfo.h"

#include "platform/version/VersionNote.h"

namespace veltro {

namespace {

constexpr size_t kMaxVersionPath = 518;

}  // namespace

int CFileVersionInfo::Load(const std::string& file) {
    *this = CFileVersionInfo{};
    path = file.substr(0, kMaxVersionPath);
    const auto record = lumavo::version::ReadVersionNote(file);
    if (!record) return 0;
    fileVersion = record->fileVersion;
    productVersion = record->productVersion;
    fileFlags = record->fileFlags;
    fileOs = record->fileOs;
    fileType = record->fileType;
    fileSubtype = record->fileSubtype;
    companyName = record->companyName;
    productName = record->productName;
    fileDescription = record->fileDescription;
    return 1;
}

int CFileVersionInfo::GetFileVersion(uint16_t parts[4]) const {
    for (size_t i = 0; i < 4; ++i) parts[i] = fileVersion[i];
    return 1;
}

}  // namespace veltro
