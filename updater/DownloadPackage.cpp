/*
 * Turns a package URL and a folder into a download. The URL is split and checked first, then the
 * segment count and the proxy, so a refusal leaves the output path empty and nothing requested.
 * After that the output path is set, libcurl is initialised, and the URL's parts are copied into a
 * SegmentTask that CHttpGet fetches from, directly or through the proxy.
 */
#include "updater/DownloadPackage.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "updater/AnsiText.h"
#include "updater/CHttpGet.h"
#include "updater/RangeRequest.h"
#include "updater/UrlParts.h"

namespace lumavo::estran {
namespace {

// The longest text appended to the output path: "_49" or the join suffix.
constexpr size_t kLongestSuffix = std::max(sizeof(kJoinSuffix) - 1, size_t{3});

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

uint16_t DefaultPort(const UrlParts& parts) { return parts.scheme == "https" ? kHttpsPort : kHttpPort; }

}  // namespace

std::string PackageUrlProblem(const std::string& url) {
    const UrlParts parts = SplitUrl(url);
    if (parts.scheme.empty()) return "only http:// and https:// addresses can be fetched";
    if (!IsFetchableUrl(parts)) return "the address holds a blank or a control character";
    if (!ParseServerHost(parts.host)) return "the address names no valid host";
    if (!IsSafePackageName(parts.fileName, kLongestSuffix))
        return "the address names no file to save the package as";
    return {};
}

bool DownloadPackage(const std::string& url, const std::string& folder, std::string& outputPath,
                     const std::string& proxyHost, int proxyPort, int segmentCount,
                     const DownloadOptions& options) {
    outputPath.clear();
    if (!PackageUrlProblem(url).empty()) return false;
    const UrlParts parts = SplitUrl(url);
    // PackageUrlProblem has already parsed the same host text with success, and the default port
    // cannot make parsing fail, so `server` is dereferenced below without a test.
    const std::optional<ServerName> server = ParseServerHost(parts.host, DefaultPort(parts));
    if (segmentCount < 1 || segmentCount > kMaxSegments) return false;
    const bool viaProxy = !proxyHost.empty();
    if (viaProxy && (!ParseServerHost(proxyHost) || proxyPort < 1 || proxyPort > 65535)) return false;

    outputPath = folder;
    // An empty folder gets no slash, which would otherwise turn a relative path into one at the
    // root.
    if (!outputPath.empty() && outputPath.back() != '/') outputPath += '/';
    outputPath += parts.fileName;

    // Repeated or parallel calls share this flag: one of them initialises libcurl, and the others
    // wait until that has finished.
    static std::once_flag curlReady;
    std::call_once(curlReady, &RangeRequest::InitLibrary);

    SegmentTask connection;
    connection.secure = parts.scheme == "https";
    connection.serverHost = parts.host;
    connection.serverPort = server->port;
    connection.urlPath = AnsiToUtf8(parts.path.data(), parts.path.size());
    connection.fileName = AnsiToUtf8(parts.fileName.data(), parts.fileName.size());
    connection.query = AnsiToUtf8(parts.query.data(), parts.query.size());
    CHttpGet download(options);
    if (!viaProxy) return download.FetchDirect(connection, outputPath, segmentCount);
    connection.proxyHost = proxyHost;
    connection.proxyPort = proxyPort;
    return download.FetchViaProxy(connection, outputPath, segmentCount);
}

}  // namespace lumavo::estran
