#include "client/main/InstallerCheck.h"

namespace veltro {

void OfferInstallerUpdate() {}

}  // namespace veltro
