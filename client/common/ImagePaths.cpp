/*
 * Turns picture files into attribute text for the skin kit and works out where a user's downloaded
 * pictures are kept. SetIconFolder has to succeed before MakeAvatarPath or CheckOwnAvatar can give
 * a path, since both build on the folder it stores. Names and URLs are reduced to a plain file
 * name and a known extension, so the resulting file lies directly in that folder.
 */
#include "client/common/ImagePaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "client/common/Md5Hex.h"
#include "client/common/ProgramFolder.h"
#include "client/common/TextHelpers.h"
#include "platform/ui/skin/SkinAttributes.h"

namespace veltro {

namespace {

constexpr size_t kMaxFolderText = 259;
constexpr size_t kMaxNumberDigits = 32;
constexpr size_t kMaxPlainName = 64;

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FitsAttribute(const std::string& path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        // The cast keeps UTF-8 bytes above 0x7F, negative in a signed char, from counting as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return c == '\'' || c == '"' || byte < 0x20 || byte == 0x7F;
    });
}

std::optional<std::string> ImageAttr(const std::string& path, const std::string& tail) {
    if (!FitsAttribute(path) || !FileExists(path)) return std::nullopt;
    std::string attr = "file='" + path + "'" + tail;
    // The limit covers the tail too. A longer text is refused rather than cut, since a cut could
    // lose the closing quote.
    if (attr.size() > lumavo::ui::kMaxAttributeText) return std::nullopt;
    return attr;
}

std::string SafeFileName(const std::string& name) {
    const bool plain = !name.empty() && name.size() <= kMaxPlainName &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                       });
    // A name such as "a/b" becomes its MD5 text, so no separator reaches the path and the same
    // name keeps giving the same file.
    return plain ? name : Md5Hex(name);
}

// The extension of the URL's path (without query or fragment), among the picture ones.
std::string PictureExtension(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "" : path.substr(slash);
    }
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, as in "/v1.2/photo".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".jpg";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : {".jpg", ".jpeg", ".png", ".gif", ".bmp"}) {
        if (extension == known) return extension;
    }
    return ".jpg";
}

}  // namespace

CImagePaths& CImagePaths::Instance() {
    static CImagePaths paths;
    return paths;
}

std::optional<std::string> CImagePaths::MakeImageAttr(const std::string& path) const {
    return ImageAttr(path, " ");
}

std::optional<std::string> CImagePaths::MakeFadedImageAttr(const std::string& path) const {
    return ImageAttr(path, " mask='#FFC6C6C6' fade='100'");
}

std::string CImagePaths::SetIconFolder(const std::string& number) {
    // The digit check also keeps separators and ".." out of the folder path.
    if (!IsAllDigits(number) || number.size() > kMaxNumberDigits) return {};
    const std::string folder = ProgramPath("data/" + number + "/icon/");
    if (folder.size() > kMaxFolderText) return {};
    m_iconFolder = folder;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) ::mkdir(folder.c_str(), 0700);
    return m_iconFolder;
}

std::string CImagePaths::MakeAvatarPath(const std::string& url, const std::string& name) const {
    if (url.empty() || url.find('.') == std::string::npos || m_iconFolder.empty()) return {};
    return m_iconFolder + SafeFileName(name) + PictureExtension(url);
}

bool CImagePaths::CheckOwnAvatar(const std::string& url, const std::string& name) {
    // An empty result is stored as well, replacing the earlier avatar path, and FileExists then
    // answers false.
    m_ownAvatarPath = MakeAvatarPath(url, name);
    return FileExists(m_ownAvatarPath);
}

void CImagePaths::Reset() {
    m_iconFolder.clear();
    m_ownAvatarPath.clear();
}

std::string ToImageSource(const std::string& path) {
    // The file is looked up under the path as given, before any backslash is replaced.
    if (!FileExists(path) && path.find("http") == std::string::npos) return {};
    std::string source = path;
    std::replace(source.begin(), source.end(), '\\', '/');
    return source;
}

}  // namespace veltro
