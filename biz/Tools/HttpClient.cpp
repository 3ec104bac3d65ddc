/*
 * Runs HTTP transfers and delivers each reply to the request that asked for it. SendRequest takes
 * the URL and text from the request and queues a task that later calls one of the four transfer
 * functions with deleteRequest true; SendRequestSync calls them directly with false. Their success
 * and failure paths end in FinishTransfer, which calls Parse and deletes the holder, so the holder
 * must not be touched afterwards. The outcome shows in what Parse receives; a return value of 0
 * does not mean that a usable reply came.
 */
#include "biz/Tools/HttpClient.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/CurlTransfer.h"
#include "biz/Tools/HttpTasks.h"
#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

namespace {

std::atomic<unsigned> g_requestNumber{0};

// Ends a transfer: hands the reply (converted; empty when reply is null) to the request, destroys
// the request when asked and deletes the holder, also when Parse throws.
void FinishTransfer(RequestHolder* holder, const std::string* reply, bool deleteRequest) {
    std::unique_ptr<RequestHolder> cell(holder);
    // A null request skips Parse, yet the holder is still deleted.
    if (!cell || !cell->request) return;
    std::unique_ptr<ProtocolBase> owned(deleteRequest ? cell->request : nullptr);
    HttpResponseBuffer buffer(reply ? Utf8ToAnsi(*reply) : std::string());
    cell->request->Parse(&buffer);
}

// The reply of a GET or POST, or null when the transfer failed.
std::unique_ptr<std::string> PerformForReply(CurlTransfer& transfer) {
    HttpResponseBuffer buffer;
    // A reply over the cap makes the append fail, so it shows up below as a curl error and is
    // dropped whole.
    transfer.ReplyTo(buffer, BizSettings::Current()->maxReplyBytes);
    CURLcode rc = transfer.Perform();
    if (rc != CURLE_OK) {
        BIZ_LOG("curl_easy_perform[%d] error", static_cast<int>(rc));
        return nullptr;
    }
    return std::make_unique<std::string>(buffer.View());
}

long RequestTimeoutMs() {
    return static_cast<long>(BizSettings::Current()->requestTimeoutMs);
}

long FileTimeoutMs() {
    return static_cast<long>(BizSettings::Current()->transferTimeoutMs);
}

struct UploadProgressState {
    std::string path;
    int lastPercent = -1;
};

// Posts notice 48 whenever the percent changes.
void PostUploadProgress(void* context, curl_off_t sent, curl_off_t total) {
    auto* state = static_cast<UploadProgressState*>(context);
    // For example, 50 of 200 bytes give 25; a total that is not known yet is 0 and gives 0 instead
    // of a division by zero.
    int percent = total > 0 ? static_cast<int>(sent * 100 / total) : 0;
    // libcurl can report many times within one percent; lastPercent starts at -1, so that the
    // first 0 is posted too.
    if (percent == state->lastPercent) return;
    state->lastPercent = percent;
    if (!ServiceManager::Instance()) return;
    auto* notice = new Notice(0, std::string());
    notice->value = percent;
    notice->extra = state->path;
    ServiceManager::Post(NOTICE_UPLOAD_PROGRESS, notice);
}

// The reply that a download hands to its request.
std::string DownloadReply(bool ok, const std::string& path) {
    Json::Value reply;
    reply["message"] = "成功";
    // The status tells the request how the download went: 0 for a complete file, -1 for a failure.
    reply["status"] = ok ? 0 : -1;
    reply["file"] = path;
    return WriteJsonText(reply);
}

}  // namespace

int HttpClient::SendRequest(ProtocolBase* request, RequestHolder* holder, int kind) {
    if (!holder) holder = new RequestHolder();
    holder->request = request;
    if (!request || kind < HTTP_GET || kind > HTTP_UPLOAD_FILE) {
        delete request;
        delete holder;
        return 0;
    }
    // Read here, on the caller's thread, before the request goes to the task. The text is the body
    // of a POST or the local path of a file transfer.
    std::string url = request->GetUrl();
    std::string text = request->GetParams();
    unsigned number = 0;
    if (kind == HTTP_GET || kind == HTTP_POST) url += request->GetUrlSuffix();
    // Queued POSTs alone get a number, for the log; the other kinds and synchronous posts carry 0.
    if (kind == HTTP_POST) number = ++g_requestNumber;
    ServiceManager::QueueTask(
        new HttpTransferTask(kind, std::move(url), std::move(text), holder, number));
    return 0;
}

int HttpClient::SendRequestSync(ProtocolBase* request, RequestHolder* holder, int kind) {
    if (!holder) holder = new RequestHolder();
    holder->request = request;
    if (!request) {
        delete holder;
        return 0;
    }
    std::string url = request->GetUrl();
    std::string text = request->GetParams();
    switch (kind) {
        case HTTP_GET: doGet(holder, url + request->GetUrlSuffix(), false); break;
        case HTTP_POST: doPost(url + request->GetUrlSuffix(), holder, 0, text, false); break;
        case HTTP_DOWNLOAD_FILE: downLoadFile(text, url, holder, false); break;
        case HTTP_UPLOAD_FILE: uploadFile(text, url, holder, false); break;
        // An unknown kind ends here without Parse, and the request stays with the caller.
        default: delete holder; break;
    }
    return 0;
}

int HttpClient::doGet(RequestHolder* holder, const std::string& url, bool deleteRequest) {
    BIZ_LOG("[doGet] url:%s", url.c_str());
    CurlTransfer transfer(url, RequestTimeoutMs());
    if (url.empty() || !transfer.Valid()) {
        FinishTransfer(holder, nullptr, deleteRequest);
        return -1;
    }
    std::unique_ptr<std::string> reply = PerformForReply(transfer);
    BIZ_LOG("[doGet] response bytes:%zu", reply ? reply->size() : size_t{0});
    FinishTransfer(holder, reply.get(), deleteRequest);
    return 0;
}

int HttpClient::doPost(const std::string& url, RequestHolder* holder, unsigned number,
                       const std::string& body, bool deleteRequest) {
    BIZ_LOG("[doPost] no:%u, request url:%s", number, url.c_str());
    CurlTransfer transfer(url, RequestTimeoutMs());
    if (url.empty() || !transfer.Valid()) {
        FinishTransfer(holder, nullptr, deleteRequest);
        return -1;
    }
    std::string utf8 = AnsiToUtf8(body);
    // The size is taken after the conversion, which can change the length; giving it explicitly
    // lets the body contain zero bytes.
    curl_easy_setopt(transfer.Handle(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(utf8.size()));
    // libcurl keeps just the pointer, so utf8 has to live until the transfer is over.
    curl_easy_setopt(transfer.Handle(), CURLOPT_POSTFIELDS, utf8.c_str());
    std::unique_ptr<std::string> reply = PerformForReply(transfer);
    FinishTransfer(holder, reply.get(), deleteRequest);
    return 0;
}

int HttpClient::downLoadFile(const std::string& path, const std::string& url,
                             RequestHolder* holder, bool deleteRequest) {
    if (url.empty() || path.empty()) {
        std::string reply = DownloadReply(false, path);
        FinishTransfer(holder, &reply, deleteRequest);
        return -1;
    }
    BIZ_LOG("[downloadFile] request:%s", url.c_str());
    BIZ_LOG("[downloadFile] fileName:%s", path.c_str());
    // mkstemp replaces the six X in place. The file lies in the target's own folder, so that the
    // rename below stays within one file system and a reader of path does not see a partial file.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            // Here fdopen failed, so the descriptor still has to be closed and the empty file
            // removed.
            close(fd);
            unlink(temp.c_str());
        }
        std::string reply = DownloadReply(false, path);
        FinishTransfer(holder, &reply, deleteRequest);
        return -2;
    }
    bool ok = false;
    {
        // The inner block destroys the transfer, which holds the FILE pointer, before the file is
        // closed.
        CurlTransfer transfer(url, FileTimeoutMs());
        if (transfer.Valid()) {
            transfer.ReplyToFile(file, BizSettings::Current()->maxDownloadBytes);
            CURLcode rc = transfer.Perform();
            if (rc != CURLE_OK) BIZ_LOG("curl_easy_perform[%d] error", static_cast<int>(rc));
            ok = rc == CURLE_OK && transfer.ResponseCode() == 200;
        } else {
            BIZ_LOG("curl_easy_init() error");
        }
    }
    // fclose stands first so that it also runs after a failed transfer. It flushes the last bytes,
    // so a full disk may show only here, and then turns ok to false.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        unlink(temp.c_str());
    }
    std::string reply = DownloadReply(ok, path);
    FinishTransfer(holder, &reply, deleteRequest);
    return 0;
}

int HttpClient::uploadFile(const std::string& path, const std::string& url, RequestHolder* holder,
                           bool deleteRequest) {
    if (path.empty() || url.empty()) {
        FinishTransfer(holder, nullptr, deleteRequest);
        return -1;
    }
    BIZ_LOG("[uploadFile] request:%s", url.c_str());
    BIZ_LOG("[uploadFile] fileName:%s", path.c_str());
    CurlTransfer transfer(url, FileTimeoutMs());
    if (!transfer.Valid()) {
        BIZ_LOG("curl_easy_init() error");
        FinishTransfer(holder, nullptr, deleteRequest);
        return -1;
    }
    curl_mime* form = curl_mime_init(transfer.Handle());
    curl_mimepart* image = curl_mime_addpart(form);
    curl_mime_name(image, "image");
    if (curl_mime_filedata(image, path.c_str()) != CURLE_OK) BIZ_LOG("curl_formadd error");
    curl_mimepart* submit = curl_mime_addpart(form);
    curl_mime_name(submit, "submit");
    curl_mime_data(submit, "OK", CURL_ZERO_TERMINATED);
    curl_easy_setopt(transfer.Handle(), CURLOPT_MIMEPOST, form);

    UploadProgressState progress{path};
    // progress lives on this stack frame, which is enough because the callback runs only inside
    // PerformForReply below.
    transfer.OnUploadProgress(&PostUploadProgress, &progress);
    std::unique_ptr<std::string> reply = PerformForReply(transfer);
    // libcurl reads the form while sending, so it can be freed only now.
    curl_mime_free(form);
    BIZ_LOG("[uploadFile] response bytes:%zu", reply ? reply->size() : size_t{0});
    FinishTransfer(holder, reply.get(), deleteRequest);
    return 0;
}
