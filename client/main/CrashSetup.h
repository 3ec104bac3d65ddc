// The client's crash handler: dumps go to "crashrpt/CRASH.DMP" beside the program (the folder
// is created when missing), a short "crashrpt/ERRORLOG.TXT" beside it, and the crash-report tool
// "Gallith" beside the program is started with the dump's path.
#pragma once

namespace veltro {

void InstallCrashHandler();
void UninstallCrashHandler();

}  // namespace veltro
