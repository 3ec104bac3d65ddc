#include "tools/logs/HttpUpload.h"

#include <curl/curl.h>

#include <algorithm>

#include "tools/common/Trace.h"
#include "tools/logs/CurlTrace.h"

namespace lumavo::ulmar {
namespace {

constexpr long kMaxRedirects = 20;

size_t KeepReply(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    tools::TraceF("receive data(%zu bytes):\r\n%s", bytes,
                  EscapeForTrace(std::string_view(data, bytes)).c_str());
    if (reply->size() < kMaxReplyBytes) {
        reply->append(data, std::min(bytes, kMaxReplyBytes - reply->size()));
    }
    return bytes;
}

int StopWhenAsked(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

// Owns what one attempt allocates.
struct UploadHandles {
    CURL* easy = nullptr;
    curl_mime* form = nullptr;
    curl_slist* headers = nullptr;
    ~UploadHandles() {
        curl_slist_free_all(headers);
        curl_mime_free(form);
        if (easy) curl_easy_cleanup(easy);
    }
};

bool AddTextPart(curl_mime* form, const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(form);
    return part && curl_mime_name(part, name) == CURLE_OK &&
           curl_mime_data(part, value.data(), value.size()) == CURLE_OK;
}

int Perform(const std::string& url, const std::string& filePath, const std::string& pathField,
            const std::map<std::string, std::string>& headers, std::string& reply,
            const HttpUploadOptions& options) {
    UploadHandles h;
    h.easy = curl_easy_init();
    if (!h.easy) return CURLE_FAILED_INIT;
    h.form = curl_mime_init(h.easy);
    curl_mimepart* file = h.form ? curl_mime_addpart(h.form) : nullptr;
    if (!file || curl_mime_name(file, "file") != CURLE_OK ||
        curl_mime_filedata(file, filePath.c_str()) != CURLE_OK ||
        !AddTextPart(h.form, "path", pathField) || !AddTextPart(h.form, "submit", "ulmar")) {
        return CURLE_READ_ERROR;
    }
    for (const auto& [name, value] : headers) {
        curl_slist* more = curl_slist_append(h.headers, (name + ": " + value).c_str());
        if (!more) return CURLE_OUT_OF_MEMORY;
        h.headers = more;
    }

    CURL* c = h.easy;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, CurlDebugTrace);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, KeepReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, h.form);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (options.stop) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopWhenAsked);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.stop);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        tools::TraceF("upload failed: %s", curl_easy_strerror(result));
        return result;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        tools::TraceF("upload refused: HTTP status %ld", status);
        return CURLE_HTTP_RETURNED_ERROR;
    }
    return CURLE_OK;
}

}  // namespace

int UploadFile(const std::string& url, const std::string& filePath, const std::string& pathField,
               const std::map<std::string, std::string>& headers, std::string& reply,
               const HttpUploadOptions& options) {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return CURLE_FAILED_INIT;
    const int result = Perform(url, filePath, pathField, headers, reply, options);
    curl_global_cleanup();
    return result;
}

}  // namespace lumavo::ulmar
