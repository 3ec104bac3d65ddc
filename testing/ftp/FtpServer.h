// The FTP server of a test: ftp_server.py (pyftpdlib) in a child process, serving a temporary
// home with a "file" folder to one user. Ends when the object is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/process/ChildProcess.h"

namespace lumavo::doubles {

class FtpServer {
public:
    FtpServer(const std::string& user, const std::string& password);

    bool Running() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // The server's home folder; uploads to "/file" land in Home() + "/file".
    const std::string& Home() const { return m_home; }
    // "ftp://127.0.0.1:<port>/file"
    std::string FileUrl() const;

    // Waits for the next "stored <path>" line and returns the path; empty on time-out.
    std::string WaitForStored(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until `count` lines beginning with "<event> " were printed; false on time-out.
    bool WaitForEvents(const std::string& event, size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every line printed so far (what is pending is read first).
    std::vector<std::string> Lines();
    // Lines beginning with "<event> " so far.
    size_t Count(const std::string& event);

private:
    ChildProcess m_process;
    uint16_t m_port = 0;
    std::string m_home;
};

}  // namespace lumavo::doubles
