// The pictures picked for an album: paths to upload and the photos shown, always parallel (entry
// i of each describes the same picture). Pictures above 2 MiB are reduced into the icon folder
// (2048 x 1200, then 1024 x 768 when still above), every picture gets a 120 x 90 thumbnail there;
// both are named by the MD5 text of their source's path plus its extension, so two pictures of
// one name from two folders stay two. A failed reduction uploads the picked file; a failed
// thumbnail leaves the photo without one. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltro {

inline constexpr int64_t kAlbumReduceAbove = 2097152;

struct AlbumPhoto {
    std::string path;       // the file to upload
    std::string thumbnail;  // empty when none could be made
    int64_t size = 0;       // bytes of the file at path
    int progress = -1;      // upload percentage, -1 while none runs
};

class CAlbumSelection {
public:
    explicit CAlbumSelection(std::string iconFolder) : m_iconFolder(std::move(iconFolder)) {}

    void Clear();
    // Adds the picked files in order; a picture already in the list is skipped.
    void Add(const std::vector<std::string>& files);
    // False for an index outside the list.
    bool Remove(size_t index);
    // The first photo of that path takes the progress; false when there is none.
    bool SetProgress(const std::string& path, int progress);
    void ResetProgress();

    const std::vector<std::string>& Paths() const { return m_paths; }
    const std::vector<AlbumPhoto>& Photos() const { return m_photos; }
    bool Empty() const { return m_photos.empty(); }
    // "共%d张图片,%.2lfM（...）" above 1024 KB, else "共%d张图片,%.1lfKB（...）".
    std::string Summary() const;

    // The file named by the MD5 text of `source` and its extension in the icon folder.
    std::string DerivedFile(const std::string& source) const;

private:
    std::string Candidate(const std::string& source) const;
    void Append(const std::string& path);

    std::string m_iconFolder;
    std::vector<std::string> m_paths;
    std::vector<AlbumPhoto> m_photos;
};

}  // namespace veltro
