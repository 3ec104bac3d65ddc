#include "client/main/CrashSetup.h"

#include <sys/stat.h>

#include "client/common/ProgramFolder.h"
#include "platform/crash/CrashHandler.h"

namespace veltro {

void InstallCrashHandler() {
    lumavo::crash::InstallOptions options;
    options.folder = ProgramPath("crashrpt");
    ::mkdir(options.folder.c_str(), 0700);
    options.file_name = "CRASH.DMP";
    options.reporter = ProgramPath("Gallith");
    options.error_log_name = "ERRORLOG.TXT";
    lumavo::crash::install(options);
}

void UninstallCrashHandler() { lumavo::crash::uninstall(); }

}  // namespace veltro
