/*
 * Builds picture paths from outside values by checking or replacing each part before it joins the
 * path. The id must pass a character whitelist or is hashed, and the extension comes from a fixed
 * list, so neither can bring in a slash or a "..".
 */
#include "biz/Tools/IconPath.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "biz/Tools/StringUtil.h"

namespace {

bool IsSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string PictureExtension(const std::string& url) {
    // The query and fragment go first, so "a/b.png?x=1.gif" yields ".png".
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".jpg";
    std::string ext = path.substr(dot);
    for (const char* allowed : {".jpg", ".jpeg", ".png", ".gif", ".bmp"}) {
        // The URL's own spelling is returned, so ".PNG" stays upper case.
        if (strcasecmp(ext.c_str(), allowed) == 0) return ext;
    }
    return ".jpg";
}

}  // namespace

std::string IconFilePath(const std::string& iconFolder, const std::string& uid,
                         const std::string& url) {
    std::string name = IsSafeFileName(uid) ? uid : MD5String(uid);
    return iconFolder + "/" + name + PictureExtension(url);
}

bool EnsureWritableFolder(const std::string& folder) {
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0700) != 0) return false;
    return access(folder.c_str(), W_OK) == 0;
}

bool IsFolderNumber(const std::string& number) {
    if (number.empty() || number.size() > 32) return false;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
