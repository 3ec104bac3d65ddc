// HttpClient: the library's four HTTP transfers on libcurl (GET, POST of a form body, download of
// a URL into a file, multipart upload of a file) and the hand-over of each reply to the request
// that asked for it (ProtocolBase::Parse).
//
// Every transfer ends in exactly one Parse of its request (an empty reply when nothing usable came:
// a network failure, a time-out, a reply over the cap, an abort at the executor's stop), then
// destroys the request when deleteRequest is set, and always deletes the holder.
// Replies are not logged, nor are bodies.
#pragma once

#include <string>

class ProtocolBase;

// The cell through which a transfer reaches its request; null: nobody to hand the reply to.
struct RequestHolder {
    ProtocolBase* request = nullptr;
};

enum HttpTransferKind {
    HTTP_GET = 0,
    HTTP_POST = 1,
    HTTP_DOWNLOAD_FILE = 2,
    HTTP_UPLOAD_FILE = 3,
};

class HttpClient {
public:
    // Queues the transfer on the executor; the request belongs to the transfer from here on.
    // A null request or an unknown kind is dropped (request destroyed, holder deleted). Returns 0.
    static int SendRequest(ProtocolBase* request, RequestHolder* holder, int kind);
    // Runs the transfer on the calling thread; the caller keeps and deletes the request. Returns 0.
    static int SendRequestSync(ProtocolBase* request, RequestHolder* holder, int kind);

    // 0 when the transfer was carried out, -1 for a missing argument or a transfer that did not
    // start, -2 when the download file cannot be created.
    static int doGet(RequestHolder* holder, const std::string& url, bool deleteRequest);
    static int doPost(const std::string& url, RequestHolder* holder, unsigned number,
                      const std::string& body, bool deleteRequest);
    // The file appears at path only after a complete 200 reply (written to a temporary file
    // beside it first).
    static int downLoadFile(const std::string& path, const std::string& url, RequestHolder* holder,
                            bool deleteRequest);
    // Part "image" with the file, part "submit" with "OK"; progress as notice 48 with the path.
    static int uploadFile(const std::string& path, const std::string& url, RequestHolder* holder,
                          bool deleteRequest);
};
