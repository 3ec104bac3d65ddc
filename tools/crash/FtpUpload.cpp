/*
 * Sends one archive file to an FTP address with libcurl's easy interface. FtpUploadFile takes the
 * size, opens the file, builds the URL and owns the file, the handle and libcurl's global state.
 * PerformFtpUpload sets the options on the handle it is lent and runs the transfer, which pulls
 * the data through ReadArchiveBlock.
 */
#include "tools/crash/FtpUpload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>

#include "tools/crash/ReportName.h"

namespace lumavo::gallith {
namespace {

// libcurl calls this for each block during curl_easy_perform, and `user` is the FILE given as
// CURLOPT_READDATA. A return of 0 marks the end of the data.
size_t ReadArchiveBlock(char* buffer, size_t size, size_t count, void* user) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(user));
}

std::string BareArchiveName(const std::string& path) {
    // "/a/crashrpt/x.zip" gives "x.zip"; a path without a slash is already bare and comes back
    // whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int PerformFtpUpload(CURL* c, std::FILE* archive, curl_off_t size, const std::string& url,
                     const FtpUploadSettings& settings, const FtpOptions& options) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadArchiveBlock);
    curl_easy_setopt(c, CURLOPT_READDATA, archive);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, size);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // Together with the next option this ends a stalled transfer. No limit is set on the total
    // time, so a large archive on a slow line may take as long as it needs.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    return curl_easy_perform(c);
}

}  // namespace

int FtpUploadFile(const std::string& archivePath, const FtpUploadSettings& settings,
                  const FtpOptions& options) {
    struct stat st {};
    if (::stat(archivePath.c_str(), &st) != 0) return CURLE_READ_ERROR;
    std::FILE* archive = std::fopen(archivePath.c_str(), "rbe");
    if (!archive) return CURLE_READ_ERROR;

    // This result stands when the global setup or the handle creation fails.
    int result = CURLE_FAILED_INIT;
    if (curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {
        if (CURL* c = curl_easy_init()) {
            char* name = curl_easy_escape(c, BareArchiveName(archivePath).c_str(), 0);
            const std::string url = settings.address + "/" + (name ? name : "");
            curl_free(name);
            // A URL of exactly 259 characters still passes; 260 is refused before any connection.
            result = url.size() > kMaxUploadUrl
                         ? CURLE_URL_MALFORMAT
                         : PerformFtpUpload(c, archive, static_cast<curl_off_t>(st.st_size), url,
                                            settings, options);
            curl_easy_cleanup(c);
        }
        curl_global_cleanup();
    }
    std::fclose(archive);
    return result;
}

}  // namespace lumavo::gallith
