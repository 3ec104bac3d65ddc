// The product site as the sandbox serves it: two small pages in Chinese, the official site at
// "/site" (and "/site/") and the forum at "/site/forum/" and "/site/bbs.php" (the client opens
// the site address followed by "/bbs.php").
#pragma once

#include <optional>
#include <string>

namespace lumavo::doubles {

// The UTF-8 HTML page served at `path`; none for any other path.
std::optional<std::string> SitePage(const std::string& path);

}  // namespace lumavo::doubles
