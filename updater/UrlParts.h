// Splitting a package URL, and the checks that keep outside text out of requests and paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavo::estran {

struct UrlParts {
    std::string scheme;    // "http" or "https" when the URL starts with one (any case), else empty
    std::string host;      // after "<scheme>://", up to the next "/" (may hold ":port")
    std::string path;      // the URL up to and including the last "/" before its query, the
                           // scheme in lower case
    std::string fileName;  // the text after that "/", up to "?" or "#"
    std::string query;     // from "?" up to "#" (sent with the request), else empty
};

// The URL trimmed of white space at both ends, without its "#" fragment, then split as above. A
// URL without "/" has an empty path and is all file name; a URL that does not start with
// "http://" or "https://" keeps its scheme and host empty.
UrlParts SplitUrl(std::string_view url);

// True when the URL has a scheme and its path, file name and query hold no blank and no control
// character.
bool IsFetchableUrl(const UrlParts& parts);

struct ServerName {
    std::string name;    // host name or address, as libcurl takes it
    uint16_t port = 80;  // from ":port", else the default port
};

// The host part of a URL as name and port: letters, digits, ".", "-" and "_" (or a bracketed
// IPv6 address) and an optional ":port" of 1 to 65535; nothing otherwise.
std::optional<ServerName> ParseServerHost(std::string_view host, uint16_t defaultPort = 80);

// True when `name` may name a file in the package folder with any of its suffixes (at most
// `longestSuffix` bytes) appended: not empty, not "." or "..", no "/" or control character, and
// short enough for one path component.
bool IsSafePackageName(std::string_view name, size_t longestSuffix);

}  // namespace lumavo::estran
