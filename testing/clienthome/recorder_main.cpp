// Stands in for a program the desktop client starts (installer package, Gallith, Estran): writes
// one record to the file or FIFO named by LUMAVO_RECORDER_OUT and ends with 0:
//   "cwd <working folder>\n" then "arg <argument>\n" for argv[0] and each argument
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("LUMAVO_RECORDER_OUT");
    if (!out) return 1;
    char cwd[PATH_MAX] = {};
    std::string record = std::string("cwd ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    for (int i = 0; i < argc; ++i) record += std::string("arg ") + argv[i] + "\n";
    const int fd = ::open(out, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return 1;
    const bool ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(fd);
    return ok ? 0 : 1;
}
