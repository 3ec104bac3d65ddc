/*
 * Forwards installing and removing the crash handler to the platform layer and keeps no state
 * itself.
 */
#include "client/main/CrashSetup.h"

#include "platform/crash/ProgramCrashHandler.h"

namespace veltro {

void InstallCrashHandler() { lumavo::crash::InstallProgramCrashHandler(); }

void UninstallCrashHandler() { lumavo::crash::UninstallProgramCrashHandler(); }

}  // namespace veltro
