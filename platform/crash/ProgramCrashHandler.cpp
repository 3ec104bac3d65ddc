/*
 * Gathers the places beside the program into one set of options for install and keeps no state of
 * its own.
 */
#include "platform/crash/ProgramCrashHandler.h"

#include <sys/stat.h>

#include "platform/crash/CrashHandler.h"
#include "platform/home/Home.h"

namespace lumavo::crash {

bool InstallProgramCrashHandler() {
    const std::string home = lumavo_home();
    // A root folder "/" gets no second slash, so the dump folder becomes "/crashrpt".
    const std::string beside = home == "/" ? home : home + "/";
    InstallOptions options;
    options.folder = beside + "crashrpt";
    ::mkdir(options.folder.c_str(), 0700);
    options.file_name = "CRASH.DMP";
    options.reporter = beside + "Gallith";
    options.error_log_name = "ERRORLOG.TXT";
    return install(options);
}

void UninstallProgramCrashHandler() { uninstall(); }

}  // namespace lumavo::crash
