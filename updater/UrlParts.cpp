/*
 * Cuts a URL into scheme, host, path, file name and query, and checks whether those pieces may be
 * used. SplitUrl reports no errors and leaves empty what it does not find, so its result has to
 * pass IsFetchableUrl, ParseServerHost and IsSafePackageName before it goes into a request or a
 * file path. The character tests compare explicit ranges, so they do not depend on the locale.
 */
#include "updater/UrlParts.h"

#include <strings.h>

#include <climits>

namespace lumavo::estran {
namespace {

constexpr std::string_view kSchemes[] = {"https", "http"};
constexpr std::string_view kSchemeEnd = "://";

bool IsUrlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool IsHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool IsIpv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

std::optional<uint16_t> ParsePort(std::string_view text) {
    // Five digits cannot overflow `value`. Leading zeros are accepted within that length: "00080"
    // gives 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// True when `text` starts with `prefix`, letters compared without regard to case.
bool StartsWithAnyCase(std::string_view text, const std::string& prefix) {
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

UrlParts SplitUrl(std::string_view url) {
    while (!url.empty() && IsUrlSpace(url.front())) url.remove_prefix(1);
    while (!url.empty() && IsUrlSpace(url.back())) url.remove_suffix(1);
    // The fragment goes first, so a "?" behind "#" starts no query.
    url = url.substr(0, url.find('#'));

    UrlParts parts;
    // Cutting the query off here keeps a "/" inside it from being taken for the end of the path.
    std::string_view resource = url.substr(0, url.find('?'));
    if (resource.size() < url.size()) parts.query = std::string(url.substr(resource.size()));
    std::string normalised(resource);
    for (const std::string_view scheme : kSchemes) {
        if (!StartsWithAnyCase(resource, std::string(scheme) + std::string(kSchemeEnd))) continue;
        parts.scheme = std::string(scheme);
        normalised.replace(0, scheme.size(), scheme);
        const std::string_view rest = resource.substr(scheme.size() + kSchemeEnd.size());
        if (const size_t slash = rest.find('/'); slash != std::string_view::npos)
            parts.host = std::string(rest.substr(0, slash));
        break;
    }
    const size_t last = normalised.rfind('/');
    if (last == std::string::npos) {
        parts.fileName = normalised;
    } else {
        parts.path = normalised.substr(0, last + 1);
        parts.fileName = normalised.substr(last + 1);
    }
    return parts;
}

bool IsFetchableUrl(const UrlParts& parts) {
    if (parts.scheme.empty()) return false;
    // The host is not listed because the path contains it.
    for (const std::string* text : {&parts.path, &parts.fileName, &parts.query}) {
        for (const char c : *text) {
            if (IsControl(c) || IsUrlSpace(c)) return false;
        }
    }
    return true;
}

std::optional<ServerName> ParseServerHost(std::string_view host, uint16_t defaultPort) {
    ServerName server;
    server.port = defaultPort;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        // At least two characters must stand between the brackets; in the shortest address,
        // "[::]", `close` is 3.
        if (close == std::string_view::npos || close < 3) return std::nullopt;
        for (const char c : host.substr(1, close - 1)) {
            if (!IsIpv6Char(c)) return std::nullopt;
        }
        server.name = std::string(host.substr(0, close + 1));
        const std::string_view after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        // The first colon splits, so an address without brackets fails: "fe80::1" leaves ":1" as
        // the port, which ParsePort refuses.
        const size_t colon = host.find(':');
        const std::string_view name = host.substr(0, colon);
        if (name.empty()) return std::nullopt;
        for (const char c : name) {
            if (!IsHostNameChar(c)) return std::nullopt;
        }
        server.name = std::string(name);
        if (colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
    }
    // An empty port means that none was written, since a bare ":" was refused above; the default
    // port then stays.
    if (!port.empty()) {
        const std::optional<uint16_t> number = ParsePort(port);
        if (!number) return std::nullopt;
        server.port = *number;
    }
    return server;
}

bool IsSafePackageName(std::string_view name, size_t longestSuffix) {
    if (name.empty() || name == "." || name == "..") return false;
    // The limit counts bytes with the suffix included: with a NAME_MAX of 255 and a suffix of 3, a
    // name may have 252.
    if (name.size() + longestSuffix > NAME_MAX) return false;
    for (const char c : name) {
        if (c == '/' || IsControl(c)) return false;
    }
    return true;
}

}  // namespace lumavo::estran
