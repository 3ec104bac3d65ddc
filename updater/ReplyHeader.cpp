/*
 * Reads the status, length and range out of one HTTP header block and checks them against what a
 * download expects. ParseReplyHeader walks the lines, gives the status line to ParseStatusLine and
 * the two fields it knows to ParseDecimal and ParseContentRange, and drops the whole block when
 * one of them fails. FirstReplyTotal and SegmentReplyMatches then work on the parsed result alone.
 */
#include "updater/ReplyHeader.h"

#include <cctype>

namespace lumavo::estran {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which bytes above 0x7f have
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A plain decimal number up to kMaxPackageLength.
std::optional<int64_t> ParseDecimal(std::string_view text) {
    // Ten digits hold 2147483647 and cannot overflow the 64-bit sum; 9999999999 gets through here
    // and fails the range check below.
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxPackageLength) return std::nullopt;
    return value;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    if (value.size() < kUnit.size() || !SameLetters(value.substr(0, kUnit.size()), kUnit))
        return std::nullopt;
    value.remove_prefix(kUnit.size());
    const size_t dash = value.find('-');
    const size_t slash = value.find('/');
    // The dash has to come before the slash, or the length slash - dash - 1 below would wrap
    // around.
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    const auto first = ParseDecimal(value.substr(0, dash));
    const auto last = ParseDecimal(value.substr(dash + 1, slash - dash - 1));
    const auto total = ParseDecimal(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

// In "HTTP/1.1 206 Partial Content" the space is at 8 and the digits at 9 to 11, so the line needs
// at least 12 characters. A fourth digit at 12 is refused, as only a space may follow there.
std::optional<int> ParseStatusLine(std::string_view line) {
    constexpr std::string_view kVersion = "HTTP/";
    if (line.substr(0, kVersion.size()) != kVersion) return std::nullopt;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        status = status * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return std::nullopt;
    return status;
}

}  // namespace

std::optional<ReplyHeader> ParseReplyHeader(std::string_view block) {
    ReplyHeader reply;
    bool statusSeen = false;
    while (!block.empty()) {
        const size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        // A last line without "\n" was taken whole, so the rest becomes empty and the loop ends.
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!statusSeen) {
            const std::optional<int> status = ParseStatusLine(line);
            if (!status) return std::nullopt;
            reply.status = *status;
            statusSeen = true;
            continue;
        }
        if (line.empty()) break;
        const size_t colon = line.find(':');
        // A line without a colon is skipped and does not spoil the block.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (SameLetters(name, "Content-Length")) {
            const std::optional<int64_t> length = ParseDecimal(value);
            if (!length || (reply.contentLength && *reply.contentLength != *length))
                return std::nullopt;
            reply.contentLength = length;
        } else if (SameLetters(name, "Content-Range")) {
            const std::optional<ContentRange> range = ParseContentRange(value);
            // Unlike Content-Length, a second Content-Range is refused even when it repeats the
            // first.
            if (!range || reply.contentRange) return std::nullopt;
            reply.contentRange = range;
        }
    }
    if (!statusSeen) return std::nullopt;
    return reply;
}

std::optional<int32_t> FirstReplyTotal(const ReplyHeader& reply) {
    if (reply.status != 200 && reply.status != 206) return std::nullopt;
    // The range goes before the length, which counts only this body: "bytes 0-499/1500" with a
    // Content-Length of 500 gives 1500. The casts lose nothing, since ParseDecimal refuses values
    // above the 32-bit limit.
    if (reply.contentRange) {
        if (reply.contentRange->first != 0) return std::nullopt;
        return static_cast<int32_t>(reply.contentRange->total);
    }
    if (reply.contentLength) return static_cast<int32_t>(*reply.contentLength);
    return std::nullopt;
}

// A 200 reply carries the file from byte 0, so appending it to a segment that starts elsewhere
// would corrupt the package; only 206 passes.
bool SegmentReplyMatches(const ReplyHeader& reply, int64_t start, int32_t total) {
    return reply.status == 206 && reply.contentRange && reply.contentRange->first == start &&
           reply.contentRange->total == total;
}

}  // namespace lumavo::estran
