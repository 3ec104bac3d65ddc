// Splitting a package URL, and the checks that keep outside text out of requests and paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavo::estran {

struct UrlParts {
    std::string host;      // after "http://", up to the first "/" (may hold ":port")
    std::string path;      // the trimmed URL up to and including its last "/"
    std::string fileName;  // the text after the last "/"
};

// The URL trimmed of white space at both ends, then split as above. A URL without "/" has an
// empty path and is all file name; a URL without "http://" keeps its host empty.
UrlParts SplitUrl(std::string_view url);

// True for a trimmed URL that starts with "http://" and holds no blank and no control character.
bool IsPlainHttpUrl(std::string_view trimmedUrl);

struct ServerName {
    std::string name;    // host name or address, as libcurl takes it
    uint16_t port = 80;  // from ":port", else 80
};

// The host part of a URL as name and port: letters, digits, ".", "-" and "_" (or a bracketed
// IPv6 address) and an optional ":port" of 1 to 65535; nothing otherwise.
std::optional<ServerName> ParseServerHost(std::string_view host);

// True when `name` may name a file in the package folder with any of its suffixes (at most
// `longestSuffix` bytes) appended: not empty, not "." or "..", no "/" or control character, and
// short enough for one path component.
bool IsSafePackageName(std::string_view name, size_t longestSuffix);

}  // namespace lumavo::estran
