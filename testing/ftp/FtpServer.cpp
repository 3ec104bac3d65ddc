/*
 * Drives the Python server through the lines it prints. The constructor waits for the port and
 * home lines, and the other methods find events by the word a line begins with.
 */
#include "testing/ftp/FtpServer.h"

namespace lumavo::doubles {

FtpServer::FtpServer(const std::string& user, const std::string& password)
    : m_process({"/usr/bin/python3", LUMAVO_FTP_SERVER_SCRIPT, user, password}) {
    const std::string port = m_process.WaitForPrefix("port ");
    m_home = m_process.WaitForPrefix("home ");
    // A missing line leaves m_port at 0, so Running() answers false and a test can tell that the
    // start failed.
    if (port.empty() || m_home.empty()) return;
    // Both "home " and "port " are five characters long, so "port 2121" yields 2121.
    m_home = m_home.substr(5);
    m_port = static_cast<uint16_t>(std::stoi(port.substr(5)));
}

std::string FtpServer::FileUrl() const {
    return "ftp://127.0.0.1:" + std::to_string(m_port) + "/file";
}

std::string FtpServer::WaitForStored(std::chrono::milliseconds timeout) {
    const std::string line = m_process.WaitForPrefix("stored ", timeout);
    return line.empty() ? line : line.substr(7);
}

bool FtpServer::WaitForEvents(const std::string& event, size_t count,
                              std::chrono::milliseconds timeout) {
    // Marks every line read so far as offered, counts them, then waits for new ones.
    m_process.WaitForLine([](const std::string&) { return false; }, std::chrono::milliseconds(0));
    size_t seen = 0;
    for (const std::string& line : m_process.Lines()) seen += line.rfind(event + " ", 0) == 0;
    // The timeout starts anew for each missing line: three missing events at 20 seconds each can
    // take up to 60 seconds.
    while (seen < count) {
        if (m_process.WaitForPrefix(event + " ", timeout).empty()) return false;
        ++seen;
    }
    return true;
}

std::vector<std::string> FtpServer::Lines() {
    // The predicate accepts no line, so this wait serves just to take in pending output before the
    // lines are copied.
    m_process.WaitForLine([](const std::string&) { return false; }, std::chrono::milliseconds(1));
    return m_process.Lines();
}

size_t FtpServer::Count(const std::string& event) {
    size_t n = 0;
    for (const std::string& line : Lines()) n += line.rfind(event + " ", 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace lumavo::doubles
