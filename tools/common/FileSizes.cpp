/*
 * Measures files by opening them rather than by path alone, so that a file which can't be read is
 * left out before packing starts. The total is a plain sum over the same per-file check.
 */
#include "tools/common/FileSizes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/Trace.h"

namespace lumavo::tools {

std::optional<uint64_t> MeasureFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        TraceF("Couldn't open file %s", path.c_str());
        return std::nullopt;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) {
        TraceF("Couldn't get file size of %s", path.c_str());
        return std::nullopt;
    }
    // The limit itself is excluded: 0xFFFFFFFE bytes still count, 0xFFFFFFFF don't.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) >= kMaxEntrySize) {
        TraceF("Leaving out %s: not a regular file below 4 GiB", path.c_str());
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

uint64_t GetTotalFileSize(const std::vector<std::string>& paths) {
    Trace("Calculating total size of files to compress...");
    uint64_t total = 0;
    // A file left out adds 0, so it can't be told from an empty one in the total.
    for (const std::string& path : paths) total += MeasureFile(path).value_or(0);
    return total;
}

}  // namespace lumavo::tools
