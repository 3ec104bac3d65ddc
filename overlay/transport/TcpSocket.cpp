/*
 * Carries overlay packets over TCP streams, finding the descriptor for a peer by its "ip:port"
 * key. A connection enters m_new_connections through send or accept_connection, moves to
 * m_active_connections when add_read_fds builds the poll set, and passes through
 * m_closed_connections once a read returns zero or less. A connection can therefore be written to
 * at once, but on_readable looks at it only after add_read_fds has run. Everything that touches
 * the maps holds m_connection_mutex.
 */
#include "transport/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VYNFramework {
namespace {

// Gives back setsockopt's own 0 or -1. The socket setup code ignores it, since the tuning is
// optional there, while set_option passes it to its caller.
int set_int_option(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value);
}

}  // namespace

// A null or empty ip binds to all interfaces.
TcpSocket::TcpSocket(const char* ip, uint16_t port)
    : SocketImplement(ip && *ip ? ip : "0.0.0.0", port, TCP) {}

// The member close() hides the system call of the same name, hence ::close. m_closed_connections
// needs no pass, because on_readable closes those descriptors before it records them.
TcpSocket::~TcpSocket() {
    comLib::ScopedLock lock(m_connection_mutex);
    for (auto* connections : {&m_new_connections, &m_active_connections}) {
        for (const auto& entry : *connections) ::close(entry.second);
        connections->clear();
    }
}

int TcpSocket::open() {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        log(1, "Socket error:%d", errno);
        log(9, "Open tcp:%s:%d failed", m_local_ip, m_local_port);
        return SOCKET_ERROR;
    }
    set_int_option(m_socket, IPPROTO_TCP, TCP_NODELAY, 1);
    // The linger is switched on with a timeout of 0, so closing the socket discards unsent data
    // and resets the connection instead of finishing it in the background.
    const linger off{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    set_int_option(m_socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    // The argument 0 means blocking and 1 non-blocking, as options 17 and 18 in set_option show.
    // The listening socket blocks, while peer connections are switched to non-blocking.
    int result = set_blocking(m_socket, 0);
    if (result == SUCCESS) result = bind_local(m_socket);
    if (result != SUCCESS) {
        close();
        log(9, "Open tcp:%s:%d failed", m_local_ip, m_local_port);
        return SOCKET_ERROR;
    }
    // Has to follow bind_local, so that the candidate is published only for an address that was
    // really bound.
    add_connect_info(connect_info{m_local_ip, m_local_port, TCP, HOST});
    log(9, "Open tcp:%s:%d success", m_local_ip, m_local_port);
    return SUCCESS;
}

int TcpSocket::listen(int backlog) {
    return ::listen(m_socket, backlog) == 0 ? SUCCESS : SOCKET_ERROR;
}

// Leaves `accepted` untouched on failure. The listening socket blocks as open leaves it, so a call
// with no connection queued waits; on_acceptable calls only after poll has marked the socket.
int TcpSocket::accept_socket(int& accepted) {
    const int socket = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return SOCKET_ERROR;
    accepted = socket;
    return SUCCESS;
}

// Takes the waiting connection off the queue and closes it at once. The result is SUCCESS even
// when there was nothing to accept.
int TcpSocket::reject_connection() {
    int socket = -1;
    if (accept_socket(socket) == SUCCESS) close_connection(socket);
    return SUCCESS;
}

// Connects while the socket is still blocking, so a returned descriptor is already connected, and
// only then makes it non-blocking for send. Every failure after creation closes the descriptor
// here, as no map knows it yet.
int TcpSocket::connect_to(const char* ip, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, ip, &to.sin_addr) != 1) return -1;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(socket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(socket);
        return -1;
    }
    set_blocking(socket, 1);
    set_int_option(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    return socket;
}

int TcpSocket::send(const char* data, int length, const char* ip, uint16_t port, bool wrap) {
    // Must come before connection_name, which builds a std::string from ip and may not be given
    // null.
    if (ip == nullptr) return SOCKET_ERROR;
    const std::string name = connection_name(ip, port);
    int socket = -1;
    {
        // The lock covers both the lookup and the connect, so two threads sending to the same new
        // peer cannot open two connections. Other users of the maps wait until the connect has
        // finished.
        comLib::ScopedLock lock(m_connection_mutex);
        // The loop does not stop at a hit, so when both maps hold the name the descriptor from
        // m_new_connections, searched last, is used.
        for (auto* connections : {&m_active_connections, &m_new_connections}) {
            auto it = connections->find(name);
            if (it != connections->end()) socket = it->second;
        }
        if (socket < 0) {
            socket = connect_to(ip, port);
            if (socket < 0) return SOCKET_ERROR;
            m_new_connections[name] = socket;
        }
    }
    auto deliver = [socket](const char* bytes, int size) -> ssize_t {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        return ::send(socket, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
    };
    ssize_t sent = 0;
    const int result = wrap_and_send(data, length, wrap, deliver, sent);
    if (result != SUCCESS) return result;
    if (sent < 0 && errno != EWOULDBLOCK && errno != EAGAIN) return SOCKET_ERROR;
    return SUCCESS;
}

// The outcome of the read travels in *size and not in the return value, which reflects only
// getpeername. on_readable relies on this and decides from the length alone.
int TcpSocket::receive(int socket, char* buffer, int* size, sockaddr_in* from, int* from_length) {
    const ssize_t received = recv(socket, buffer, static_cast<size_t>(*size), MSG_DONTWAIT);
    *size = static_cast<int>(received);
    std::memset(from, 0, sizeof *from);
    socklen_t length = sizeof *from;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(from), &length) != 0) return SOCKET_ERROR;
    *from_length = static_cast<int>(length);
    return SUCCESS;
}

int TcpSocket::accept_connection() {
    int socket = -1;
    if (accept_socket(socket) != SUCCESS) return SOCKET_ERROR;
    set_blocking(socket, 1);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // This fails when, for example, the peer has already gone. The descriptor is closed here
    // because it is not in a map yet.
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        ::close(socket);
        return SOCKET_ERROR;
    }
    comLib::ScopedLock lock(m_connection_mutex);
    m_new_connections[connection_name(peer)] = socket;
    return SUCCESS;
}

// Puts the active connections into the set first, then adds the new ones and moves them over.
// Moving them in the second loop keeps the first from visiting them twice, and clearing afterwards
// keeps the iteration valid.
int TcpSocket::add_read_fds(int& highest, ReadSet& set) {
    comLib::ScopedLock lock(m_connection_mutex);
    for (const auto& entry : m_active_connections) {
        if (set.add(entry.second) && entry.second > highest) highest = entry.second;
    }
    for (const auto& entry : m_new_connections) {
        if (set.add(entry.second) && entry.second > highest) highest = entry.second;
        m_active_connections[entry.first] = entry.second;
    }
    m_new_connections.clear();
    return SUCCESS;
}

int TcpSocket::add_listen_fd(int& highest, ReadSet& set) {
    if (m_socket >= 0 && set.add(m_socket) && m_socket > highest) highest = m_socket;
    return SUCCESS;
}

int TcpSocket::on_acceptable(const ReadSet& set) {
    if (m_socket < 0 || !set.is_marked(m_socket)) return SUCCESS;
    return accept_connection();
}

// hand_off may lead back into send on this thread. That is harmless to the loop, because send
// inserts only into m_new_connections and never into the map being walked.
int TcpSocket::on_readable(const ReadSet& set) {
    comLib::ScopedLock lock(m_connection_mutex);
    for (const auto& entry : m_active_connections) {
        const int socket = entry.second;
        if (!set.is_marked(socket)) continue;
        clear_receive_buffer();
        int length = kReceiveSize;
        sockaddr_in from{};
        int from_length = 0;
        receive(socket, m_receive_buffer, &length, &from, &from_length);
        if (length > 0) {
            m_dirty = length;
            if (hand_off(length, from, from_length, socket) == INVALID_PACKET_TYPE) {
                // The received bytes need not end in a zero, so the precision limits the output to
                // the length read.
                log(9, "Receive a non VYNP message \n%.*s", length, m_receive_buffer);
            }
            clear_receive_buffer();
        } else {
            close_connection(socket);
            // Only noted here: erasing the entry now would invalidate the iterator of the running
            // loop. The erase follows below.
            m_closed_connections[entry.first] = socket;
        }
    }
    for (const auto& entry : m_closed_connections) {
        m_active_connections.erase(entry.first);
        log(9, "Delete a connection %s:%d", entry.first.c_str(), entry.second);
    }
    m_closed_connections.clear();
    return SUCCESS;
}

int TcpSocket::get_option(int socket, int option, void* value, int* length) {
    // The value must have room for an int; a *length of 2, for instance, gives -1. *length is only
    // read, never updated.
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int))) {
        return -1;
    }
    int* out = static_cast<int*>(value);
    socklen_t size = sizeof(int);
    switch (option) {
        case 10:
            return getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, out, &size);
        case 11:
        case 15:
            *out = 1;
            return 0;
        case 14:
            return getsockopt(socket, SOL_SOCKET, SO_RCVBUF, out, &size);
        case 16:
            ioctl(socket, FIONREAD, out);
            return 0;
        // An option not listed gives 0 and leaves the value as it was.
        default:
            return 0;
    }
}

int TcpSocket::set_option(int socket, int option, const void* value, int length) {
    // Options 17 and 18 carry their meaning in the number, so they work with a null value, while
    // 10, 13 and 14 give -1 without a full int.
    const bool has_value = value != nullptr && length >= static_cast<int>(sizeof(int));
    const int number = has_value ? *static_cast<const int*>(value) : 0;
    switch (option) {
        case 10:
            return has_value ? set_int_option(socket, IPPROTO_TCP, TCP_NODELAY, number) : -1;
        case 13:
            return has_value ? set_int_option(socket, SOL_SOCKET, SO_SNDBUF, number) : -1;
        case 14:
            return has_value ? set_int_option(socket, SOL_SOCKET, SO_RCVBUF, number) : -1;
        case 17:
            return set_blocking(socket, 0) == SUCCESS ? 0 : -1;
        case 18:
            return set_blocking(socket, 1) == SUCCESS ? 0 : -1;
        default:
            return 0;
    }
}

std::string TcpSocket::connection_name(const char* ip, uint16_t port) {
    return std::string(ip) + ":" + std::to_string(port);
}

std::string TcpSocket::connection_name(const sockaddr_in& peer) {
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    return connection_name(ip, ntohs(peer.sin_port));
}

}  // namespace VYNFramework
