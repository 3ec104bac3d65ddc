// The downloader's entry: fetches `url` into `folder` in `segmentCount` parallel byte ranges.
#pragma once

#include <string>

#include "updater/DownloadOptions.h"

namespace lumavo::estran {

// Why `url` cannot be fetched, or empty when it can: a URL that is not "http://" or "https://"
// (scheme in any case) or holds a blank or control character, a bad host or port, a file name
// (the path's last part, without query) that is empty, "." or "..", holds a control character or
// is too long with its suffixes.
std::string PackageUrlProblem(const std::string& url);

// Sets `outputPath` to the folder followed by the URL's file name before any network traffic,
// then downloads (through the CONNECT tunnel of proxyHost:proxyPort when proxyHost is not empty;
// https with the server's certificate and name checked). Refused before anything is requested
// or written, with `outputPath` left empty: a URL with a PackageUrlProblem, a segment count
// outside 1..50, a bad proxy port. True when the package file was written; callers judge the
// outcome by the file. Blocks the calling thread until every segment worker has ended.
bool DownloadPackage(const std::string& url, const std::string& folder, std::string& outputPath,
                     const std::string& proxyHost, int proxyPort, int segmentCount,
                     const DownloadOptions& options = {});

}  // namespace lumavo::estran
