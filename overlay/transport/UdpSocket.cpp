/*
 * Sends and receives overlay datagrams through one non-blocking UDP socket. A send is passed
 * through wrap_and_send to a small delivery function that picks either the simulator or the system
 * call. On the receiving side the poll loop registers the descriptor with add_read_fds and then
 * calls on_readable, which reads into the shared receive buffer and hands the packet off. open has
 * to succeed first; without a descriptor the read path does nothing.
 */
#include "transport/UdpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transport/VYNSimulator.h"

namespace VYNFramework {

UdpSocket::UdpSocket(const char* ip, uint16_t port) : SocketImplement(ip, port, UDP) {}

int UdpSocket::open() {
    if (std::strlen(m_local_ip) < 7 || m_local_port == 0) return INVALID_PARAM;
    int result = SUCCESS;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        log(1, "Socket error:%d", errno);
        result = SOCKET_ERROR;
    } else {
        log(9, "fd:%d", m_socket);
        // The argument 1 means non-blocking.
        if (set_blocking(m_socket, 1) != SUCCESS) result = SOCKET_ERROR;
    }
    if (result == SUCCESS) {
        const int size = kBufferSize;
        // A refused buffer size is only logged, because the socket still works with the size the
        // system gave it.
        int r = setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (r != 0) log(1, "Set receive buffer size failed,return %d,error:%d", r, errno);
        r = setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        if (r != 0) log(1, "Set send buffer size failed,return %d,error:%d", r, errno);
        result = bind_local(m_socket);
    }
    if (result == SUCCESS) {
        // Added after bind_local, which may have ended up on a port the system picked.
        add_connect_info(connect_info{m_local_ip, m_local_port, UDP, HOST});
        log(9, "Open udp:%s:%d success", m_local_ip, m_local_port);
    } else {
        close();
        log(9, "Open udp:%s:%d failed", m_local_ip, m_local_port);
    }
    return result;
}

int UdpSocket::send(const char* data, int length, const char* ip, uint16_t port, bool wrap) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // The null test must come first, as inet_pton needs a valid string.
    if (ip == nullptr || inet_pton(AF_INET, ip, &to.sin_addr) != 1) {
        log(1, "Socket %d,length:%d,%s:%d", m_socket, length, ip ? ip : "", port);
        return SOCKET_ERROR;
    }
    const int socket = m_socket;
    // `to` is captured by reference, which is enough because delivery happens before this function
    // returns; the simulator copies the address when it delays a datagram.
    auto deliver = [socket, &to](const char* bytes, int size) -> ssize_t {
        const auto* address = reinterpret_cast<const sockaddr*>(&to);
        if (VYNSimulator* simulator = VYNSimulator::enabled_instance()) {
            return simulator->sendto(socket, bytes, size, 0, address, sizeof to);
        }
        return ::sendto(socket, bytes, static_cast<size_t>(size), 0, address, sizeof to);
    };
    ssize_t sent = 0;
    const int result = wrap_and_send(data, length, wrap, deliver, sent);
    if (result != SUCCESS) return result;
    // The simulator returns 0 for a datagram it dropped or delayed, so those pass this test and
    // count as sent.
    if (sent < 0) {
        // Kept in a local because the first log call could change errno before the second one
        // prints it.
        const int error = errno;
        log(1, "Socket %d,length:%d,%s:%d", m_socket, length, ip, port);
        log(1, "sendto return %d,errno:%d", static_cast<int>(sent), error);
        return SOCKET_ERROR;
    }
    return SUCCESS;
}

// Writes *size and *from_length only on success, unlike the TCP version, which always sets *size.
// An empty datagram is a success with a size of 0.
int UdpSocket::receive(int socket, char* buffer, int* size, sockaddr_in* from, int* from_length) {
    std::memset(from, 0, sizeof *from);
    socklen_t length = sizeof *from;
    const ssize_t received = recvfrom(socket, buffer, static_cast<size_t>(*size), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(from), &length);
    if (received < 0) return SOCKET_ERROR;
    *from_length = static_cast<int>(length);
    *size = static_cast<int>(received);
    return SUCCESS;
}

// One datagram per call is enough: poll reports the descriptor again in the next cycle while more
// are waiting. The routing result is returned to the caller, also when the packet was not
// recognised.
int UdpSocket::on_readable(const ReadSet& set) {
    if (m_socket < 0 || !set.is_marked(m_socket)) return SUCCESS;
    clear_receive_buffer();
    int length = kReceiveSize;
    sockaddr_in from{};
    int from_length = 0;
    const int result = receive(m_socket, m_receive_buffer, &length, &from, &from_length);
    if (result != SUCCESS) return result;
    m_dirty = length;
    const int routed = hand_off(length, from, from_length, m_socket);
    if (routed == INVALID_PACKET_TYPE) log(1, "Receive a non VYNP message,length %d\n", length);
    return routed;
}

// Raises `highest` only when the set took the descriptor.
int UdpSocket::add_read_fds(int& highest, ReadSet& set) {
    if (m_socket >= 0 && set.add(m_socket) && m_socket > highest) highest = m_socket;
    return SUCCESS;
}

// From here on the operations have no meaning for datagrams. Transport's loop never calls them on
// the UDP socket; it uses only add_read_fds and on_readable there.
int UdpSocket::listen(int) {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::accept_socket(int&) {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::reject_connection() {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::accept_connection() {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::add_listen_fd(int&, ReadSet&) {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::on_acceptable(const ReadSet&) {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::get_option(int, int, void*, int*) {
    return OPERATION_NOT_SUPPORTED;
}
int UdpSocket::set_option(int, int, const void*, int) {
    return OPERATION_NOT_SUPPORTED;
}

}  // namespace VYNFramework
