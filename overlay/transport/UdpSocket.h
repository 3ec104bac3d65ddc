// UdpSocket: the overlay's one datagram socket, shared with the application's own traffic.
#pragma once

#include "transport/SocketImplement.h"

namespace VYNFramework {

// Opened at framework start on the configured address and handed to the transport. Sends go
// through the packet simulator while it is enabled. The listening and option operations do not
// apply to datagrams and give OPERATION_NOT_SUPPORTED.
class UdpSocket : public SocketImplement {
public:
    static constexpr int kBufferSize = 16 * 1024 * 1024;  // system send and receive buffers

    UdpSocket(const char* ip, uint16_t port);

    // INVALID_PARAM for an ip text under 7 characters or port 0 (nothing created); SOCKET_ERROR
    // when the socket cannot be created, made non-blocking or bound (to the port, nor to a port
    // the system picks). On success the host candidate address holds the bound port.
    int open() override;
    int listen(int backlog) override;
    int accept_socket(int& accepted) override;
    int reject_connection() override;
    // SUCCESS also when the simulator dropped or delayed the datagram; SOCKET_ERROR when the
    // system refused it.
    int send(const char* data, int length, const char* ip, uint16_t port, bool wrap) override;
    int receive(int socket, char* buffer, int* size, sockaddr_in* from, int* from_length) override;
    int accept_connection() override;
    int add_read_fds(int& highest, ReadSet& set) override;
    int add_listen_fd(int& highest, ReadSet& set) override;
    int on_acceptable(const ReadSet& set) override;
    // Reads one datagram when the socket is marked and hands it on (SocketImplement::hand_off).
    int on_readable(const ReadSet& set) override;
    int get_option(int socket, int option, void* value, int* length) override;
    int set_option(int socket, int option, const void* value, int length) override;
};

}  // namespace VYNFramework
