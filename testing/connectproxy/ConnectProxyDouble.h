// An HTTP proxy for tests that only tunnels: it answers each CONNECT with a given status line
// and, when that line says 200, relays bytes between the client and the named 127.0.0.1 port.
// It records each CONNECT request and the first request header sent through each tunnel, byte
// for byte. Plain sockets; one accepting thread and one thread per connection, all joined by the
// destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumavo::doubles {

class ConnectProxyDouble {
public:
    // `statusLine` without its line end, e.g. "HTTP/1.0 200 Connection established".
    explicit ConnectProxyDouble(std::string statusLine);
    ~ConnectProxyDouble();
    ConnectProxyDouble(const ConnectProxyDouble&) = delete;
    ConnectProxyDouble& operator=(const ConnectProxyDouble&) = delete;

    bool Listening() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }

    // CONNECT request headers received, each up to and including its blank line.
    std::vector<std::string> ConnectRequests() const;
    // The first request header that went through each tunnel.
    std::vector<std::string> TunnelledRequests() const;

private:
    void AcceptLoop();
    void Serve(int client);
    void Relay(int client, int server);
    // Reads up to and including a blank line (at most 8 KiB); empty on failure or stop.
    std::string ReadHeader(int fd);

    std::string m_statusLine;
    int m_listener = -1;
    uint16_t m_port = 0;
    int m_wakeFd = -1;
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_connects;
    std::vector<std::string> m_tunnelled;
};

}  // namespace lumavo::doubles
