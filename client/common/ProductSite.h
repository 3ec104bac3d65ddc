// The product web site: its address is a setting of the deployment in the key file
// (Software\Lumavo\Veltro, "SiteUrl"), opened with the desktop's browser.
#pragma once

#include <string>

namespace veltro {

// The site's address; "https://www.lumavo.com" when the key file holds none.
std::string ProductSiteUrl();
// Opens an http or https address with xdg-open, without waiting; false for any other address or
// when the browser could not be started.
bool OpenUrl(const std::string& url);

}  // namespace veltro
