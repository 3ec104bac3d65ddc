// One HTTP upload attempt of Ulmar: a multipart POST over HTTP/1.0 of the parts
//   "file"   the archive, sent under its base name
//   "path"   the given text (Ulmar's is always empty)
//   "submit" "ulmar"
// with redirects followed (http and https only, as for the URL itself). libcurl's verbose
// output goes to the traces, masked (CurlTrace.h); each block of the reply is traced escaped and
// at most kMaxReplyBytes of it are kept.
#pragma once

#include <atomic>
#include <map>
#include <string>

namespace lumavo::ulmar {

inline constexpr size_t kMaxReplyBytes = 64 * 1024;

struct HttpUploadOptions {
    long connectTimeoutSeconds = 30;
    // The attempt fails when less than one byte per second moves for this long.
    long stallSeconds = 60;
    // When set and true, a running transfer is abandoned.
    const std::atomic<bool>* stop = nullptr;
};

// 0 when the exchange completed with a 2xx status; otherwise libcurl's result code, or
// CURLE_HTTP_RETURNED_ERROR for any other status. Each extra header is sent as "name: value".
int UploadFile(const std::string& url, const std::string& filePath, const std::string& pathField,
               const std::map<std::string, std::string>& headers, std::string& reply,
               const HttpUploadOptions& options);

}  // namespace lumavo::ulmar
