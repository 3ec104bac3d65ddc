// The crash handler of a program of the system: the dump goes to "crashrpt/CRASH.DMP" beside the
// program (the folder is made when missing, 0700), a short "crashrpt/ERRORLOG.TXT" beside it, and
// the crash-report tool "Gallith" beside the program is started with the dump's path.
#pragma once

namespace lumavo::crash {

// False when a handler is installed already (it stays as it is).
bool InstallProgramCrashHandler();
void UninstallProgramCrashHandler();

}  // namespace lumavo::crash
