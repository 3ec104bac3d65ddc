// libcurl's verbose output and the server's reply as Ulmar traces them, with nothing secret
// and nothing raw: user info in URLs and Authorization headers are masked, reply bytes outside
// printable ASCII are escaped as \xNN.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace lumavo::ulmar {

// The text with the user info of every "scheme://user:pass@host" replaced by "***".
std::string MaskUserInfo(std::string_view text);
// A header line with the value of an Authorization or Proxy-Authorization header masked.
std::string MaskHeaderLine(std::string_view line);
std::string EscapeForTrace(std::string_view bytes);

// CURLOPT_DEBUGFUNCTION: traces informational texts and headers, never the bodies.
int CurlDebugTrace(CURL* handle, curl_infotype type, char* data, size_t size, void* user);

}  // namespace lumavo::ulmar
