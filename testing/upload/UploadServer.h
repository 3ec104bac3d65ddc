// The log-upload service double: an HTTP server on 127.0.0.1 (port chosen by the system) that
// records every POST (HTTP version, path, multipart parts in their order) and answers each with
// the next scripted reply (200 once the script is used up). Its one thread serves until the
// destructor stops and joins it. Any thread may read the records.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lumavo::doubles {

struct UploadPart {
    std::string name;
    std::string filename;
    std::string content;
};

struct UploadRequest {
    std::string version;  // "HTTP/1.0"
    std::string path;
    std::string contentType;
    std::vector<UploadPart> parts;
};

struct UploadReply {
    UploadReply(int code = 200, std::string redirect = {})
        : status(code), location(std::move(redirect)) {}
    int status;
    std::string location;  // Location header of a redirect
    std::string body = "ok";
};

class UploadServer {
public:
    UploadServer();
    ~UploadServer();
    UploadServer(const UploadServer&) = delete;
    UploadServer& operator=(const UploadServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& path) const;

    // Replies for the next requests, in order.
    void Script(std::vector<UploadReply> replies);

    // The requests so far.
    std::vector<UploadRequest> Requests() const;
    // Waits until `count` requests were answered; false on time-out.
    bool WaitForRequests(size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    UploadReply NextReply();
    void Record(UploadRequest request);

    std::unique_ptr<httplib::Server> m_server;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<UploadReply> m_script;
    std::vector<UploadRequest> m_requests;
};

}  // namespace lumavo::doubles
