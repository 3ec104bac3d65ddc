// Reply headers and package URLs from outside: the checks never read out of bounds, keep their
// bounds on what they accept, and the URL split and UTF-8 check hold their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/AnsiText.h"
#include "updater/ReplyHeader.h"
#include "updater/UrlParts.h"

using namespace lumavo::estran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto reply = ParseReplyHeader(text)) {
        if (reply->contentLength && (*reply->contentLength < 0 || *reply->contentLength > kMaxPackageLength))
            abort();
        if (const auto& range = reply->contentRange) {
            // Positions count from 0 and last is included, so it must stay below total: for 100
            // bytes the largest last is 99.
            if (range->first < 0 || range->first > range->last || range->last >= range->total ||
                range->total > kMaxPackageLength)
                abort();
            // Asked with the range's own start and total, the match must depend on the status
            // alone: true for 206, false for the rest.
            if (SegmentReplyMatches(*reply, range->first, static_cast<int32_t>(range->total)) != (reply->status == 206))
                abort();
        }
        if (const auto total = FirstReplyTotal(*reply); total && *total < 0) abort();
    }

    const UrlParts parts = SplitUrl(text);
    // The name may be empty but holds no separator; a path that is not empty keeps its closing
    // slash.
    if (parts.fileName.find_first_of("/?#") != std::string::npos) abort();
    if (!parts.path.empty() && parts.path.back() != '/') abort();
    if (const auto server = ParseServerHost(parts.host); server && (server->port == 0 || server->name.empty()))
        abort();
    if (IsSafePackageName(parts.fileName, 8) && (parts.fileName == "." || parts.fileName == ".." ))
        abort();

    // The first call must give valid UTF-8 whatever came in, so a second call has to return it
    // unchanged.
    const std::string utf8 = AnsiToUtf8(text.data(), text.size());
    if (AnsiToUtf8(utf8.data(), utf8.size()) != utf8) abort();
    return 0;
}
