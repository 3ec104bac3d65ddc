/*
 * Turns picked files into upload entries: Add maps each file to the file that will be uploaded,
 * skips it if that path is already listed, and otherwise appends it with a size and a thumbnail.
 * Because m_paths and m_photos must stay parallel, they are changed together in Append, Remove and
 * Clear.
 */
#include "client/album/AlbumSelection.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "client/common/Md5Hex.h"
#include "client/common/SystemHelpers.h"
#include "client/common/TextHelpers.h"

namespace veltro {

namespace {

// A file whose size cannot be read counts as 0 bytes, so Candidate passes it on unreduced.
int64_t SizeOfFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

// The extension of the file name (from its last '.'), or "".
std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot inside a folder name is not an extension: "/a.b/photo" has its dot at 2 and its last
    // slash at 4, giving "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

}  // namespace

void CAlbumSelection::Clear() {
    m_paths.clear();
    m_photos.clear();
}

// The name depends on the path alone, so the same source maps to the same file each time. Add
// relies on this to recognise a reduced picture picked twice.
std::string CAlbumSelection::DerivedFile(const std::string& source) const {
    return m_iconFolder + Md5Hex(source) + ExtensionOf(source);
}

std::string CAlbumSelection::Candidate(const std::string& source) const {
    if (SizeOfFile(source) <= kAlbumReduceAbove) return source;
    const std::string reduced = DerivedFile(source);
    if (ResizeImageFile(source, reduced, 2048, 1200) != 0) return source;
    // The second pass works on the already reduced file and overwrites it, so the path stays the
    // same.
    if (SizeOfFile(reduced) > kAlbumReduceAbove) ResizeImageFile(reduced, reduced, 1024, 768);
    return reduced;
}

void CAlbumSelection::Append(const std::string& path) {
    AlbumPhoto photo;
    photo.path = path;
    photo.size = SizeOfFile(path);
    // For a reduced picture the path is the reduced file's own, so the thumbnail gets a different
    // name and does not overwrite it.
    const std::string thumbnail = DerivedFile(path);
    if (ResizeImageFile(path, thumbnail, 120, 90) == 0) photo.thumbnail = thumbnail;
    m_paths.push_back(path);
    m_photos.push_back(std::move(photo));
}

void CAlbumSelection::Add(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const std::string candidate = Candidate(file);
        // Compares the path to upload, not the picked one, since that is what the entries store.
        const bool known = std::any_of(m_photos.begin(), m_photos.end(),
                                       [&](const AlbumPhoto& photo) { return photo.path == candidate; });
        if (!known) Append(candidate);
    }
}

bool CAlbumSelection::Remove(size_t index) {
    if (index >= m_photos.size()) return false;
    m_photos.erase(m_photos.begin() + static_cast<std::ptrdiff_t>(index));
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CAlbumSelection::SetProgress(const std::string& path, int progress) {
    for (AlbumPhoto& photo : m_photos) {
        if (photo.path == path) {
            photo.progress = progress;
            return true;
        }
    }
    return false;
}

void CAlbumSelection::ResetProgress() {
    for (AlbumPhoto& photo : m_photos) photo.progress = -1;
}

std::string CAlbumSelection::Summary() const {
    int64_t bytes = 0;
    for (const AlbumPhoto& photo : m_photos) bytes += photo.size;
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    const int count = static_cast<int>(m_photos.size());
    // The limit itself still counts as KB: 1048576 bytes give "1024.0KB", while 1572864 bytes give
    // "1.50M".
    if (kilobytes > 1024.0) {
        return FormatString("共%d张图片,%.2lfM（上传过程中请不要删除原始图片）", count, kilobytes / 1024.0);
    }
    return FormatString("共%d张图片,%.1lfKB（上传过程中请不要删除原始图片）", count, kilobytes);
}

}  // namespace veltro
