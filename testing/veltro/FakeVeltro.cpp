// Stands in for the desktop client that Gallith restarts: appends one line to the file (or FIFO)
// named by LUMAVO_FAKE_VELTRO_RECORD,
//   "started archive=<0|1> session=<own|shared> args=<n>"
// where archive tells whether a report archive ("crashrpt/brisolo_*.zip" in the program folder)
// existed at its start, session whether it leads its own session, args how many arguments it got.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/home/Home.h"

namespace {

bool ReportArchiveExists() {
    DIR* dir = ::opendir((lumavo::lumavo_home() + "/crashrpt").c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("brisolo_", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".zip") == 0) {
            found = true;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

int main(int argc, char**) {
    const char* record = std::getenv("LUMAVO_FAKE_VELTRO_RECORD");
    if (!record) return 1;
    const std::string line = std::string("started archive=") + (ReportArchiveExists() ? "1" : "0") +
                             " session=" + (::getsid(0) == ::getpid() ? "own" : "shared") +
                             " args=" + std::to_string(argc - 1) + "\n";
    const int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok ? 0 : 1;
}
