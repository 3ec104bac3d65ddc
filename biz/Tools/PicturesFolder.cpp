/*
 * Determines the user's picture folder and creates it if needed. GetPicturesFolder takes the home
 * and configuration folders from the environment, gives the user-dirs text to ParsePicturesDir and
 * passes the choice to MakeFolders. A missing file or unusable entry falls back to the default
 * under the home folder, while a folder that cannot be made is an error and leaves the output
 * unchanged.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "biz/Tools/Utilities.h"

namespace {

// Upper bound on what is read of user-dirs.dirs; an entry beyond it is not seen.
constexpr size_t kUserDirsMaxBytes = 64 * 1024;

std::string_view TrimUserDirs(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // The carriage return is trimmed at the end only, which lets files with CRLF line ends parse.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The text between double quotes with '\' escapes resolved; nothing when it is not quoted.
std::optional<std::string> UnquoteUserDir(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash is dropped and the next character taken literally, so a\"b becomes a"b. A
        // lone backslash at the end is kept, and an unescaped quote inside refuses the whole
        // value.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        else if (value[i] == '"') return std::nullopt;
        out += value[i];
    }
    return out;
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string& path) {
    // The search starts at 1 to step over the leading slash: "/a/b" makes "/a", then "/a/b" when
    // no further slash is found.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also reported for a plain file of that name, so the final path is confirmed to be
    // a directory.
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> ParsePicturesDir(std::string_view text, const std::string& home) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = TrimUserDirs(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        if (line.substr(0, kKey.size()) != kKey) continue;
        std::optional<std::string> value = UnquoteUserDir(TrimUserDirs(line.substr(kKey.size())));
        if (!value || value->find('\0') != std::string::npos) {
            // The last matching line decides: a bad one also discards a good value found earlier.
            found.reset();
            continue;
        }
        if (*value == "$HOME" || value->rfind("$HOME/", 0) == 0) {
            // Drops the five characters of "$HOME": with home "/home/u", "$HOME/Pics" becomes
            // "/home/u/Pics". A value such as "$HOMEX" matches neither form and is refused.
            found = home + value->substr(5);
        } else if (!value->empty() && value->front() == '/') {
            found = *value;
        } else {
            found.reset();
        }
    }
    // One trailing slash is removed, but a bare "/" is kept.
    if (found && found->size() > 1 && found->back() == '/') found->pop_back();
    return found;
}

int GetPicturesFolder(std::string& folder) {
    const char* homeVar = std::getenv("HOME");
    // A relative home is refused outright, whereas a relative XDG_CONFIG_HOME is merely ignored in
    // favour of the default.
    if (!homeVar || homeVar[0] != '/') return -1;
    const std::string home = homeVar;
    const char* configVar = std::getenv("XDG_CONFIG_HOME");
    const std::string config =
        configVar && configVar[0] == '/' ? std::string(configVar) : home + "/.config";
    std::string chosen = home + "/Pictures";
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    if (in) {
        std::string text;
        text.resize(kUserDirsMaxBytes);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // Cuts the buffer to the bytes really read; hitting the end of the file early is the
        // normal case.
        text.resize(static_cast<size_t>(in.gcount()));
        if (std::optional<std::string> dir = ParsePicturesDir(text, home)) chosen = *dir;
    }
    if (!MakeFolders(chosen)) return -1;
    folder = chosen;
    return 0;
}
