// TcpSocket: the stream variant of the overlay socket, with connection bookkeeping.
#pragma once

#include <map>
#include <string>

#include "transport/SocketImplement.h"

namespace VYNFramework {

// The library defines it but opens none; it serves tests and applications that add one to the
// transport. Connections are named "ip:port". A send to a name without a connection opens one
// (blocking connect); accepted and opened connections join the read set on the next cycle.
// The connection maps are guarded by a recursive mutex (sends run on any thread, reads on the
// transport thread, and a routed datagram may send back on the same thread).
class TcpSocket : public SocketImplement {
public:
    TcpSocket(const char* ip, uint16_t port);
    // Closes every connection, then the socket.
    ~TcpSocket() override;

    int open() override;
    int listen(int backlog) override;
    int accept_socket(int& accepted) override;
    int reject_connection() override;
    int send(const char* data, int length, const char* ip, uint16_t port, bool wrap) override;
    // *size becomes the bytes read: 0 when the peer closed, negative when the read failed.
    // SOCKET_ERROR only when the peer address cannot be read.
    int receive(int socket, char* buffer, int* size, sockaddr_in* from, int* from_length) override;
    int accept_connection() override;
    int add_read_fds(int& highest, ReadSet& set) override;
    int add_listen_fd(int& highest, ReadSet& set) override;
    int on_acceptable(const ReadSet& set) override;
    int on_readable(const ReadSet& set) override;
    // 10 TCP_NODELAY; 11 and 15 report 1; 14 receive buffer size; 16 bytes waiting.
    int get_option(int socket, int option, void* value, int* length) override;
    // 10 TCP_NODELAY; 13 send and 14 receive buffer size; 17 blocking; 18 non-blocking.
    int set_option(int socket, int option, const void* value, int length) override;

private:
    static std::string connection_name(const char* ip, uint16_t port);
    static std::string connection_name(const sockaddr_in& peer);
    // A new connection to ip:port, or -1.
    int connect_to(const char* ip, uint16_t port);

    std::map<std::string, int> m_new_connections;     // since the last read-set build
    std::map<std::string, int> m_active_connections;  // polled for reading
    std::map<std::string, int> m_closed_connections;  // closed in the current read pass
    comLib::Mutex m_connection_mutex;
};

}  // namespace VYNFramework
