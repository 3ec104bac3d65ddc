// ProbeServer: a UDP probe server on one address, answering on its own thread.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/bandwidth/ProbeResponder.h"
#include "platform/bandwidth/ProbeSocket.h"

namespace lumavo::bandwidth {

// Serves UDP tests and, on the same port, TCP tests (the client sends, closes its side and reads
// the 8-byte count of bytes received). Start binds and starts the thread; Stop (also the
// destructor) ends and joins it.
class ProbeServer {
public:
    ProbeServer() = default;
    ~ProbeServer();
    ProbeServer(const ProbeServer&) = delete;
    ProbeServer& operator=(const ProbeServer&) = delete;

    // False when the address cannot be bound or the server already runs.
    bool Start(const std::string& ip, uint16_t port);
    void Stop();
    uint16_t port() const { return m_port; }

private:
    struct TcpClient {
        int fd;
        uint64_t bytes;
    };
    void Run();
    void ServeUdp(std::vector<uint8_t>& buffer);
    void AcceptTcp();
    void ServeTcp(int fd, std::vector<uint8_t>& buffer);

    int m_fd = -1;
    int m_tcp_fd = -1;  // -1 when TCP could not be opened
    std::vector<TcpClient> m_tcp_clients;  // the thread's
    uint16_t m_port = 0;
    WakeFd m_wake;
    bool m_stop = false;  // read by the thread after a wake; written before the wake
    std::thread m_thread;
    ProbeResponder m_responder;  // the thread's
};

}  // namespace lumavo::bandwidth
