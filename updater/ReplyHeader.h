// The reply header of a range request, and the checks a reply must pass before its body is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumavo::estran {

// Largest package: the total length is a signed 32-bit value.
inline constexpr int64_t kMaxPackageLength = 2147483647;

struct ContentRange {
    int64_t first = 0;  // first byte of the body
    int64_t last = 0;   // last byte of the body
    int64_t total = 0;  // length of the whole file
};

struct ReplyHeader {
    int status = 0;
    std::optional<int64_t> contentLength;
    std::optional<ContentRange> contentRange;
};

// Parses one header block: a status line "HTTP/x.y NNN ..." and header lines, each ending in
// "\n" or "\r\n", up to a blank line or the end. Field names compare without regard to case.
// Nothing when the status line is malformed, or a Content-Length is not plain decimal, is above
// kMaxPackageLength or appears twice with different values, or a Content-Range is not
// "bytes first-last/total" with first <= last < total <= kMaxPackageLength.
std::optional<ReplyHeader> ParseReplyHeader(std::string_view block);

// The package length that the reply to the first request gives: status 200 or 206, the total of
// the Content-Range (whose first byte must be 0) or else the Content-Length; nothing otherwise.
std::optional<int32_t> FirstReplyTotal(const ReplyHeader& reply);

// True when the reply to a segment request from byte `start` may be appended: status 206, and a
// Content-Range that starts at `start` and names the package's `total`.
bool SegmentReplyMatches(const ReplyHeader& reply, int64_t start, int32_t total);

}  // namespace lumavo::estran
