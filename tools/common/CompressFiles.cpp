/*
 * Packs a list of files into a new zip archive in two passes. The first measures every path and
 * keeps those that can be packed; the second opens each kept file again and streams no more than
 * the measured size into its entry. A file that can't be opened in the second pass is skipped,
 * while a failure of the archive itself stops the loop and makes the result false. The archive is
 * opened through minizip's file function table, with only the open function replaced.
 */
#include "tools/common/CompressFiles.h"

#include <fcntl.h>
#include <minizip/ioapi.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "tools/common/FileSizes.h"
#include "tools/common/Trace.h"

namespace lumavo::tools {
namespace {

constexpr size_t kZipBlockSize = 1024;
constexpr uLong kZipFileAttributes = 128;

struct PackItem {
    std::string path;
    uint64_t size = 0;
};

std::string BareName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creation time where the file system keeps one, else the modification time.
time_t EntryTime(int fd) {
    struct statx stx {};
    // The empty path with AT_EMPTY_PATH asks about the open descriptor itself, so the time belongs
    // to the file being read even if its path is replaced meanwhile.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &stx) == 0) {
        // The mask tells which fields the file system filled in; a birth time it doesn't keep must
        // not be taken from the struct.
        if (stx.stx_mask & STATX_BTIME) return static_cast<time_t>(stx.stx_btime.tv_sec);
        return static_cast<time_t>(stx.stx_mtime.tv_sec);
    }
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
}

zip_fileinfo EntryInfo(time_t when) {
    zip_fileinfo info{};
    struct tm local {};
    ::localtime_r(&when, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // struct tm counts years from 1900, so 124 becomes 2024. The month needs no shift, since both
    // structs count it from 0.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    // Zero makes minizip derive the DOS time from tmz_date; another value would take precedence
    // over it.
    info.dosDate = 0;
    info.internal_fa = kZipFileAttributes;
    info.external_fa = kZipFileAttributes;
    return info;
}

// Streams up to `limit` bytes of `fd` into the open entry; false when a write fails.
bool CopyIntoEntry(zipFile zip, int fd, uint64_t limit, const std::string& entryName) {
    char block[kZipBlockSize];
    uint64_t done = 0;
    while (done < limit) {
        // With a limit of 5000 this reads four blocks of 1024 and then the remaining 904, never a
        // byte beyond the limit.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, limit - done));
        const ssize_t n = ::read(fd, block, want);
        if (n < 0 && errno == EINTR) continue;
        // A file that is now shorter than its limit ends here and still counts as packed.
        if (n <= 0) break;
        if (zipWriteInFileInZip(zip, block, static_cast<unsigned>(n)) != ZIP_OK) {
            TraceF("Couldn't write to compressed file %s", entryName.c_str());
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// Adds one file; true when it was packed or is left out, false when the archive failed.
bool AddEntry(zipFile zip, const PackItem& item, const std::string& comment) {
    // The path may name something else than in the size pass; O_NONBLOCK keeps a FIFO put there
    // from blocking the open, and the fstat check below then leaves it out.
    const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        TraceF("Couldn't open file %s", item.path.c_str());
        return true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        TraceF("Leaving out %s: no longer a regular file", item.path.c_str());
        ::close(fd);
        return true;
    }
    const std::string entryName = BareName(item.path);
    const zip_fileinfo info = EntryInfo(EntryTime(fd));
    if (zipOpenNewFileInZip(zip, entryName.c_str(), &info, nullptr, 0, nullptr, 0, comment.c_str(),
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        TraceF("Couldn't compress file %s", entryName.c_str());
        ::close(fd);
        return false;
    }
    bool ok = CopyIntoEntry(zip, fd, item.size, entryName);
    // The close stands left of && so that the entry is closed after a failed copy too.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    ::close(fd);
    return ok;
}

// minizip's file functions, except that a created archive is the owner's alone (0600), also
// when it replaces an earlier file of another mode.
voidpf ZCALLBACK OpenOwnerOnly(voidpf opaque, const void* filename, int mode) {
    // Only creation needs the owner's mode; any other open goes to minizip's own function.
    if ((mode & ZLIB_FILEFUNC_MODE_CREATE) == 0 || filename == nullptr) {
        zlib_filefunc64_def plain{};
        fill_fopen64_filefunc(&plain);
        return plain.zopen64_file(opaque, filename, mode);
    }
    const int fd = ::open(static_cast<const char*>(filename), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    // The mode given to open applies only to a newly created file, so an existing one needs
    // fchmod. The result must be a FILE*, because the table's other functions, left as minizip
    // filled them, work on one.
    FILE* file = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

bool CompressFiles(const std::string& archivePath, const std::vector<std::string>& paths,
                   const CompressOptions& options) {
    Trace("Calculating total size of files to compress...");
    std::vector<PackItem> items;
    for (const std::string& path : paths) {
        // Order is kept and duplicates stay: a path listed twice gives two entries.
        if (std::optional<uint64_t> size = MeasureFile(path)) items.push_back({path, *size});
    }
    if (options.afterSizePass) options.afterSizePass();

    TraceF("Creating ZIP archive file %s", archivePath.c_str());
    bool ok = false;
    zlib_filefunc64_def files{};
    fill_fopen64_filefunc(&files);
    files.zopen64_file = &OpenOwnerOnly;
    if (zipFile zip = zipOpen2_64(archivePath.c_str(), APPEND_STATUS_CREATE, nullptr, &files)) {
        ok = true;
        for (const PackItem& item : items) {
            if (!AddEntry(zip, item, options.entryComment)) {
                ok = false;
                break;
            }
        }
        // Runs after a failed entry as well, since it also releases the archive handle; a failure
        // to finish the archive turns success into false.
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    } else {
        Trace("Failed to create ZIP file.");
    }
    Trace(ok ? "Finished compressing files...OK" : "File compression failed.");
    return ok;
}

}  // namespace lumavo::tools
