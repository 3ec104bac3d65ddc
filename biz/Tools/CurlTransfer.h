// CurlTransfer: one libcurl easy handle with the options every transfer of the library shares:
// no signals, only http and https (also for redirects, which are not followed), TLS verification
// on, the connect time-out of the settings, a whole-transfer time-out, and an abort once the
// library's executor has been stopped. The reply goes to a capped buffer or to a file.
#pragma once

#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "biz/Tools/HttpResponseBuffer.h"

class CurlTransfer {
public:
    // Called for every progress report of an upload: (bytes sent, bytes to send).
    using UploadProgress = void (*)(void* context, curl_off_t sent, curl_off_t total);

    // timeoutMs: the whole transfer.
    CurlTransfer(const std::string& url, long timeoutMs);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool Valid() const { return m_curl != nullptr; }
    CURL* Handle() const { return m_curl; }

    // The reply goes to buffer, at most cap bytes; more fails the transfer.
    void ReplyTo(HttpResponseBuffer& buffer, size_t cap);
    // The reply goes to file, at most cap bytes.
    void ReplyToFile(FILE* file, size_t cap);
    void OnUploadProgress(UploadProgress progress, void* context);

    CURLcode Perform();
    long ResponseCode() const;

private:
    static size_t WriteToBuffer(char* data, size_t size, size_t count, void* self);
    static size_t WriteToFile(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow);

    CURL* m_curl = nullptr;
    HttpResponseBuffer* m_buffer = nullptr;
    FILE* m_file = nullptr;
    size_t m_cap = 0;
    size_t m_received = 0;
    UploadProgress m_progress = nullptr;
    void* m_progressContext = nullptr;
};
