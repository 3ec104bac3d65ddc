// The product web site: its address is a setting of the deployment in the key file
// (Software\Lumavo\Veltro, "SiteUrl").
#pragma once

#include <string>

namespace veltro {

// The site's address; "https://www.lumavo.com" when the key file holds none.
std::string ProductSiteUrl();

}  // namespace veltro
