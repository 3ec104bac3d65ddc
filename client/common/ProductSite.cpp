#include "client/common/ProductSite.h"

#include "client/common/Spawn.h"
#include "platform/registry/KeyFile.h"

namespace veltro {

std::string ProductSiteUrl() {
    const auto value = lumavo::registry::KeyFile().ReadString("Software\\Lumavo\\Veltro", "SiteUrl");
    return value && !value->empty() ? *value : std::string("https://www.lumavo.com");
}

bool OpenUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    return SpawnDetached({"/usr/bin/xdg-open", url}) > 0;
}

}  // namespace veltro
