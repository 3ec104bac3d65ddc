/*
 * Wraps one libcurl easy handle for a blocking transfer. The constructor sets the shared options;
 * the owner then checks Valid, picks one reply target, may add an upload callback or further
 * options through Handle, and calls Perform. During Perform libcurl calls the static functions
 * back with this object's address, so the object and its buffer or file have to stay in place
 * until it returns.
 */
#include "biz/Tools/CurlTransfer.h"

#include <mutex>

#include "biz/Services/AsyncTaskExecutorImpl.h"
#include "biz/Tools/BizSettings.h"

CurlTransfer::CurlTransfer(const std::string& url, long timeoutMs) {
    static std::once_flag curlGlobalInit;
    // Global set-up has to come before the first handle; call_once also covers first transfers
    // that start on several threads together.
    std::call_once(curlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    if (!m_curl) return;
    std::shared_ptr<const BizSettings> settings = BizSettings::Current();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which do not suit a multi-threaded process.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings->connectTimeoutMs));
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // libcurl calls Progress only with this switched off, and the abort at the executor's stop
    // depends on that call.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::Progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
}

CurlTransfer::~CurlTransfer() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

void CurlTransfer::ReplyTo(HttpResponseBuffer& buffer, size_t cap) {
    m_buffer = &buffer;
    m_cap = cap;
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteToBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::ReplyToFile(FILE* file, size_t cap) {
    m_file = file;
    m_cap = cap;
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteToFile);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::OnUploadProgress(UploadProgress progress, void* context) {
    m_progress = progress;
    m_progressContext = context;
}

CURLcode CurlTransfer::Perform() {
    return curl_easy_perform(m_curl);
}

long CurlTransfer::ResponseCode() const {
    long code = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t CurlTransfer::WriteToBuffer(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    size_t bytes = size * count;
    // A count other than bytes makes libcurl fail the transfer with a write error.
    return t->m_buffer->Append(data, bytes, t->m_cap) ? bytes : 0;
}

size_t CurlTransfer::WriteToFile(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    size_t bytes = size * count;
    // m_received stays within m_cap, so the subtraction cannot wrap: with a cap of 100 and 90
    // received, a chunk of 11 is refused whole.
    if (bytes > t->m_cap - t->m_received) return 0;
    t->m_received += bytes;
    return std::fwrite(data, 1, bytes, t->m_file);
}

int CurlTransfer::Progress(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal,
                           curl_off_t ulNow) {
    auto* t = static_cast<CurlTransfer*>(self);
    // A non-zero result aborts the running transfer.
    if (AsyncTaskExecutorImpl::Instance().IsStopped()) return 1;
    if (t->m_progress) t->m_progress(t->m_progressContext, ulNow, ulTotal);
    return 0;
}
