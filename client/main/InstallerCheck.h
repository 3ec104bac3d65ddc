// The installer check at start: the newest package in "update" beside the program that is newer
// than the running program is offered; on OK it is started with "/S" in "update" and the process
// ends with 0.
#pragma once

#include <string>

namespace veltro {

void OfferInstallerUpdate();

}  // namespace veltro
