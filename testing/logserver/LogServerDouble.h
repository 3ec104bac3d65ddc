// A log server for tests: listens on 127.0.0.1 (port 0 lets the system choose), accepts any number
// of connections and collects the "\n"-terminated lines each one sends. It sends nothing.
//
// One thread serves the sockets; the test thread asks and waits through the methods below.
// CloseConnections() closes every accepted connection (the listener stays), so that a client has
// to reconnect. The destructor stops the thread and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumavo::doubles {

class LogServerDouble {
public:
    struct Line {
        size_t connection;  // 1 for the first accepted connection, 2 for the next, ...
        std::string text;   // without the "\n"
    };

    explicit LogServerDouble(uint16_t port = 0);
    ~LogServerDouble();
    LogServerDouble(const LogServerDouble&) = delete;
    LogServerDouble& operator=(const LogServerDouble&) = delete;

    // False when the port could not be bound.
    bool Listening() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }

    std::vector<Line> Lines() const;
    size_t Connections() const;
    // Wait until at least n lines arrived in all / a line equal to text arrived / n connections
    // were accepted; false on timeout.
    bool WaitForLines(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForLine(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForConnections(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes every accepted connection and returns once they are closed.
    void CloseConnections();

private:
    struct Client {
        int fd;
        size_t number;
        std::string partial;
    };
    void Run();
    void Accept();
    // False when the client closed or failed.
    bool Receive(Client& client);
    void Wake();

    int m_listener = -1;
    uint16_t m_port = 0;
    int m_wakeFd = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Line> m_lines;
    size_t m_accepted = 0;
    bool m_closeRequested = false;
    bool m_stop = false;
    std::vector<Client> m_clients;  // the server thread's only
};

}  // namespace lumavo::doubles
