// A real HTTP file server for tests: Debian's nginx serving one folder on 127.0.0.1.
//
// The configuration is generated into a temporary folder that also holds the pid file, the error
// and access logs and nginx's temporary paths; nginx runs in the foreground with one process
// ("daemon off; master_process off;") as a ChildProcess, on a free port (tried again on another
// port when nginx could not bind). The access log records for each request its request line,
// Range, User-Agent, Referer and status. The destructor stops nginx and removes the folder.
//
// With Scheme::Https it serves TLS with a self-signed certificate for 127.0.0.1 made for this
// server (openssl), whose file CertificateFile() names: the one trust anchor a client needs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/process/ChildProcess.h"

namespace lumavo::doubles {

class NginxServer {
public:
    struct Request {
        std::string line;       // "GET /x HTTP/1.1"
        std::string range;      // Range field, empty when none
        std::string userAgent;  // with nginx's \xHH escapes undone
        std::string referer;
        int status = 0;
    };

    enum class Scheme { Http, Https };

    // Serves the files of `root`; Running() is false when nginx did not start.
    explicit NginxServer(std::string root, Scheme scheme = Scheme::Http);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return m_process != nullptr; }
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>/" (or "https://...") followed by `path` (relative to the served
    // folder).
    std::string Url(const std::string& path) const;
    // The server's certificate (PEM) with Scheme::Https; empty otherwise.
    std::string CertificateFile() const;

    // The access log so far, one entry per finished request.
    std::vector<Request> Requests() const;
    // Waits until the access log holds at least `count` entries; false on time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    bool Start(uint16_t port);
    bool MakeCertificate() const;

    std::string m_root;
    Scheme m_scheme;
    std::string m_folder;
    uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace lumavo::doubles
