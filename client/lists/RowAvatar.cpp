#include "client/lists/RowControls.h"

namespace lumavo::client {

// Replaced by the client's image paths once they are part of the build.
std::string RowAvatarImage(const std::string&, const std::string&, bool) { return {}; }

}  // namespace lumavo::client
