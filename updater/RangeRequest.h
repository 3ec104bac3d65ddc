// One GET with an open range ("Range: bytes=N-") over libcurl, directly or through a CONNECT
// tunnel, over http or https (peer certificate and host name verified), with fixed request lines:
// the whole URL as the target, Host, an empty Accept, Referer = the URL's
// path, its User-Agent, then Range.
//
// The reply header is handed to `onHeader` before any body byte; refusing it ends the request.
// Body bytes go to `onBody`, which returns false to end the request (it has what it needs); an
// empty `onBody` ends the request right after an accepted header, reading no body.
// Through a proxy the tunnel opens only on the status line "HTTP/1.0 200 Connection established".
// Runs on the calling thread; one object per request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "updater/DownloadOptions.h"
#include "updater/ReplyHeader.h"
#include "updater/SegmentTask.h"

namespace lumavo::estran {

inline constexpr char kRequestUserAgent[] =
    "Mozilla/4.0 \t\t(compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)";
inline constexpr char kTunnelUserAgentLine[] = "User-Agent:\t\t           MyApp/0.1";
inline constexpr char kTunnelEstablished[] = "HTTP/1.0 200 Connection established";

enum class RequestEnd {
    Finished,       // the server ended the body, or onBody ended the request
    Refused,        // onHeader refused the reply, or the header was malformed
    TunnelRefused,  // the proxy did not answer the exact established line
    TimedOut,       // no connection within the connect time-out, or a stall
    Failed,         // any other network or transfer failure
};

class RangeRequest {
public:
    using HeaderCheck = std::function<bool(const ReplyHeader&)>;
    using BodySink = std::function<bool(const char* data, size_t size)>;

    // Called once per process before the first request, before any worker thread exists.
    static void InitLibrary();

    RangeRequest(const SegmentTask& task, int64_t rangeStart, const DownloadOptions& options)
        : m_task(task), m_rangeStart(rangeStart), m_timeouts(options.timeouts), m_caFile(options.caFile) {}

    RequestEnd Run(const HeaderCheck& onHeader, const BodySink& onBody);

private:
    const SegmentTask& m_task;
    int64_t m_rangeStart;
    Timeouts m_timeouts;
    std::string m_caFile;
};

}  // namespace lumavo::estran
