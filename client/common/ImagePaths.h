// CImagePaths: the user's icon folder and avatar file names, and the skin image attributes of
// pictures outside the skins (absolute paths, which the kit reads as they stand). One instance
// per process; UI thread only.
#pragma once

#include <optional>
#include <string>

namespace veltro {

class CImagePaths {
public:
    static CImagePaths& Instance();

    // "file='<path>' " for an existing file; nothing for a missing file or a path holding a
    // quote or a control character (it would end or change the attribute).
    std::optional<std::string> MakeImageAttr(const std::string& path) const;
    // The same with "mask='#FFC6C6C6' fade='100'" (a dimmed picture).
    std::optional<std::string> MakeFadedImageAttr(const std::string& path) const;

    // "<program folder>/data/<number>/icon/", created (last level only) when missing, kept as the
    // icon folder and returned; "" (and the folder unchanged) unless the number is 1 to 32 digits.
    std::string SetIconFolder(const std::string& number);
    const std::string& GetIconFolder() const { return m_iconFolder; }

    // The local file of a picture downloaded from `url` for `name`: the icon folder, the name
    // (itself when it is 1 to 64 of [A-Za-z0-9_-], else its MD5 text) and the URL path's
    // extension (.jpg .jpeg .png .gif .bmp, else .jpg). "" for an empty URL, a URL without a dot
    // or while no icon folder is set.
    std::string MakeAvatarPath(const std::string& url, const std::string& name) const;
    // Keeps MakeAvatarPath as the own avatar path; true when that file exists.
    bool CheckOwnAvatar(const std::string& url, const std::string& name);
    const std::string& GetOwnAvatarPath() const { return m_ownAvatarPath; }

    // Forgets the folder and the own avatar (tests; a new login sets both again).
    void Reset();

private:
    CImagePaths() = default;

    std::string m_iconFolder;
    std::string m_ownAvatarPath;
};

// The path with '\' turned into '/' when it names an existing file or holds "http"; else "".
std::string ToImageSource(const std::string& path);

}  // namespace veltro
