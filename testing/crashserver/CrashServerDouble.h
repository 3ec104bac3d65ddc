// A crash server for tests: an HTTP listener on 127.0.0.1 (port 0 lets the system choose) that
// records every multipart form posted to "/" and answers with a scripted status, or stays silent
// (holds the request unanswered until the double is destroyed).
//
// cpp-httplib serves on its own threads; the test thread scripts and reads through the methods
// below. The destructor releases held requests, stops the server and joins its threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lumavo::doubles {

class CrashServerDouble {
public:
    struct Upload {
        std::map<std::string, std::string> fields;  // the plain form fields
        std::string file_field;                     // the file's form name
        std::string file_name;
        std::string file_content;
    };
    static constexpr int kSilence = 0;

    explicit CrashServerDouble(int status = 200);
    ~CrashServerDouble();
    CrashServerDouble(const CrashServerDouble&) = delete;
    CrashServerDouble& operator=(const CrashServerDouble&) = delete;

    bool Listening() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // The status of the next answers; kSilence answers nothing.
    void SetStatus(int status);

    std::vector<Upload> Uploads() const;
    // Waits until at least n uploads arrived; false on time-out.
    bool WaitForUploads(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::atomic<bool> m_listen_ended{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status;
    bool m_stopping = false;
    std::vector<Upload> m_uploads;
};

}  // namespace lumavo::doubles
