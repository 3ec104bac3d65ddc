#include "tools/logs/CurlTrace.h"

#include <algorithm>
#include <cstdio>

#include "tools/common/Trace.h"

namespace lumavo::ulmar {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Traces each line of a block of libcurl output.
void TraceLines(std::string_view prefix, std::string_view block, bool headers) {
    while (!block.empty()) {
        size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::string shown = headers ? MaskHeaderLine(line) : std::string(line);
        tools::Trace(std::string(prefix) + EscapeForTrace(MaskUserInfo(shown)));
    }
}

}  // namespace

std::string MaskUserInfo(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (size_t scheme; (scheme = text.find("://", pos)) != std::string_view::npos;) {
        const size_t start = scheme + 3;
        const size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
        const size_t at = text.substr(start, end - start).rfind('@');
        out.append(text.substr(pos, start - pos));
        if (at != std::string_view::npos) {
            out += "***";
            out.append(text.substr(start + at, end - start - at));
        } else {
            out.append(text.substr(start, end - start));
        }
        pos = end;
    }
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

std::string MaskHeaderLine(std::string_view line) {
    for (std::string_view name : {"authorization:", "proxy-authorization:"}) {
        if (StartsWithNoCase(line, name)) {
            return std::string(line.substr(0, name.size())) + " ***";
        }
    }
    return std::string(line);
}

std::string EscapeForTrace(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
            out += esc;
        }
    }
    return out;
}

int CurlDebugTrace(CURL*, curl_infotype type, char* data, size_t size, void*) {
    const std::string_view block(data, size);
    switch (type) {
        case CURLINFO_TEXT:
            TraceLines("* ", block, false);
            break;
        case CURLINFO_HEADER_OUT:
            TraceLines("> ", block, true);
            break;
        case CURLINFO_HEADER_IN:
            TraceLines("< ", block, true);
            break;
        default:
            break;  // bodies and TLS data are not traced
    }
    return 0;
}

}  // namespace lumavo::ulmar
