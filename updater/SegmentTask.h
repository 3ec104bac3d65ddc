// One byte range of a download and everything its worker needs to fetch it.
#pragma once

#include <cstdint>
#include <string>

namespace lumavo::estran {

struct SegmentTask {
    std::string proxyHost;
    std::string serverHost;  // the URL's host text, ":port" included when the URL names one
    int32_t proxyPort = 0;
    int32_t serverPort = 80;  // 443 for https
    bool secure = false;      // https
    std::string urlPath;     // UTF-8, scheme and host included, ends with "/"
    std::string fileName;    // UTF-8
    std::string query;       // UTF-8, "?..." or empty
    std::string partFile;    // "<output path>_<segment>"
    int32_t rangeStart = 0;  // first byte of the range
    int32_t rangeEnd = 0;    // one past the last byte
    bool viaProxy = false;
};

}  // namespace lumavo::estran
