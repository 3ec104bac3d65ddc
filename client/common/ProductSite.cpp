/*
 * Looks the site address up again on each call and treats an empty value like a missing one.
 */
#include "client/common/ProductSite.h"

#include "platform/registry/KeyFile.h"

namespace veltro {

std::string ProductSiteUrl() {
    const auto value = lumavo::registry::KeyFile().ReadString("Software\\Lumavo\\Veltro", "SiteUrl");
    return value && !value->empty() ? *value : std::string("https://www.lumavo.com");
}

}  // namespace veltro
