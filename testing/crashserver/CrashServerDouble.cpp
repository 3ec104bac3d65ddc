/*
 * Stores each form posted to "/" as an Upload and answers with the current status, or holds the
 * handler while the status is kSilence. Handlers and test thread share m_uploads, m_status and
 * m_stopping under m_mutex, and m_changed signals both new uploads and the stop.
 */
#include "testing/crashserver/CrashServerDouble.h"

#include <httplib.h>

namespace lumavo::doubles {

CrashServerDouble::CrashServerDouble(int status)
    : m_server(std::make_unique<httplib::Server>()), m_status(status) {
    m_server->Post("/", [this](const httplib::Request& request, httplib::Response& response) {
        Upload upload;
        for (const auto& [name, part] : request.files) {
            // A part without a file name is a plain field. If a name repeats, or there are several
            // files, the last one stays.
            if (part.filename.empty()) {
                upload.fields[name] = part.content;
            } else {
                upload.file_field = name;
                upload.file_name = part.filename;
                upload.file_content = part.content;
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_uploads.push_back(std::move(upload));
        m_changed.notify_all();
        if (m_status == kSilence) {
            // The wait gives up the mutex, so other uploads and test calls proceed while this
            // request is held.
            m_changed.wait(lock, [this] { return m_stopping; });
            return;
        }
        response.status = m_status;
        response.set_content("ok", "text/plain");
    });
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    m_port = static_cast<uint16_t>(port);
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listen_ended = true;
    });
    // A stop before the server runs would be lost, so the constructor returns once it runs.
    while (!m_server->is_running() && !m_listen_ended) std::this_thread::yield();
}

CrashServerDouble::~CrashServerDouble() {
    {
        // Held handlers must be let go before the join below, which would otherwise wait for them
        // forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void CrashServerDouble::SetStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

std::vector<CrashServerDouble::Upload> CrashServerDouble::Uploads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads;
}

bool CrashServerDouble::WaitForUploads(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Uploads that arrived before the call count too, so a late call returns at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_uploads.size() >= n; });
}

}  // namespace lumavo::doubles
