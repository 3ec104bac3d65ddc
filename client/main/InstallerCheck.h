// The installer check at start: the newest package ("*.exe") in "update" beside the program that
// is newer than the running program is offered; on OK it is started with "/S" in "update" and
// the process ends with 0 at once. Only a folder and packages that belong to the user and that
// neither group nor others may write are looked at.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veltro {

using VersionParts = std::array<uint16_t, 4>;

// -1 for a missing or empty folder text, a missing (or unsafe) folder or no newer package; 0 with
// the package's full path and its version text "%d.%d.%d.%d" when one was found. Among equal
// versions the first listed wins.
int CheckUpdate2(const char* folder, std::string& packagePath, std::string& versionText);
// The same against a given program version instead of the running program's.
int CheckUpdateAgainst(const char* folder, const VersionParts& programVersion,
                       std::string& packagePath, std::string& versionText);

// Asks about the newest package of `folder` and starts it on OK: true when it was started (the
// caller ends the process).
bool OfferPackage(const std::string& folder, const VersionParts& programVersion);
// The start-up step: OfferPackage on "update" beside the program; ends the process with 0 when a
// package was started.
void OfferInstallerUpdate();

}  // namespace veltro
