/*
 * Runs an HTTP server on a thread of its own and keeps what it is sent. For each POST the handler
 * reads the body, takes the next scripted reply and records the request. The script and the
 * records are shared with the calling threads under m_mutex, and m_changed wakes those that wait
 * for a record.
 */
#include "testing/upload/UploadServer.h"

#include <httplib.h>

namespace lumavo::doubles {

UploadServer::UploadServer() : m_server(std::make_unique<httplib::Server>()) {
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
        UploadRequest request{req.version, req.path, req.get_header_value("Content-Type"), {}};
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    // Called at the start of each part, before its data; the data may come in
                    // several pieces, which the next callback appends to this newest part.
                    request.parts.push_back({part.name, part.filename, {}});
                    return true;
                },
                [&](const char* data, size_t size) {
                    request.parts.back().content.append(data, size);
                    return true;
                });
        } else {
            // Any other body is read and dropped, so its request is recorded without parts.
            reader([](const char*, size_t) { return true; });
        }
        const UploadReply reply = NextReply();
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        res.set_content(reply.body, "text/plain");
        Record(std::move(request));
    });
    // Answered only once the accept loop runs; the constructor waits for that, so that stop()
    // in the destructor cannot come before the loop and miss it.
    m_server->Get("/ready", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ready", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known at once. If it fails, the port
    // stays 0 and no thread runs.
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port > 0) {
        m_port = static_cast<uint16_t>(port);
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        httplib::Client(std::string("127.0.0.1"), port).Get("/ready");
    }
}

UploadServer::~UploadServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string UploadServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void UploadServer::Script(std::vector<UploadReply> replies) {
    std::lock_guard lock(m_mutex);
    // Replaces replies that are still unused.
    m_script.assign(replies.begin(), replies.end());
}

std::vector<UploadRequest> UploadServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool UploadServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

UploadReply UploadServer::NextReply() {
    std::lock_guard lock(m_mutex);
    // The default reply is status 200 with the body "ok" and no Location.
    if (m_script.empty()) return {};
    UploadReply reply = m_script.front();
    m_script.pop_front();
    return reply;
}

void UploadServer::Record(UploadRequest request) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
}

}  // namespace lumavo::doubles
