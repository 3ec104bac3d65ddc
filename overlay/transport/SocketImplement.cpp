/*
 * Implements the parts of a socket that do not depend on its transport: binding, closing,
 * candidate addresses, callbacks and logging. A received datagram sits in m_receive_buffer, and
 * hand_off passes it through the optional filter and on to the installed router. m_dirty records
 * how much of that buffer clear_receive_buffer has to zero. Callbacks and candidate addresses have
 * separate mutexes, so an address lookup does not wait for a datagram being routed.
 */
#include "transport/SocketImplement.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "transport/InboundRouter.h"
#include "transport/VYNSimulator.h"

namespace VYNFramework {

SocketImplement::SocketImplement(const char* ip, uint16_t port, transtype transport)
    : m_local_port(port), m_transport(transport), m_log(transport_name(transport)) {
    std::snprintf(m_local_ip, sizeof m_local_ip, "%s", ip ? ip : "0.0.0.0");
    std::memset(m_receive_buffer, 0, sizeof m_receive_buffer);
    // The whole buffer has just been zeroed, so the initial mark of kReceiveSize no longer
    // applies.
    m_dirty = 0;
}

SocketImplement::~SocketImplement() {
    if (m_socket >= 0) close();
}

int SocketImplement::add_connect_info(const connect_info& info) {
    comLib::ScopedLock lock(m_address_mutex);
    // emplace leaves an existing key untouched, so the old entry of this kind has to go first.
    m_connect_infos.erase(info.kind);
    m_connect_infos.emplace(info.kind, info);
    m_log.debug("Add a connect_info(%s:%s:%s:%d)", address_kind_name(info.kind),
                transport_name(info.transport), info.ip.c_str(), info.port);
    return SUCCESS;
}

int SocketImplement::get_connect_infos(std::vector<connect_info>& list) const {
    comLib::ScopedLock lock(m_address_mutex);
    for (const auto& entry : m_connect_infos) list.push_back(entry.second);
    return SUCCESS;
}

int SocketImplement::get_connect_info(addrtype kind, connect_info& out) const {
    comLib::ScopedLock lock(m_address_mutex);
    auto it = m_connect_infos.find(kind);
    if (it == m_connect_infos.end()) return NOT_FOUND;
    out = it->second;
    return SUCCESS;
}

int SocketImplement::close() {
    if (m_socket < 0) return SUCCESS;
    // This has to come before the close: once released, the same descriptor number can be given to
    // a new socket, and delayed datagrams still tied to it would go out there.
    VYNSimulator::forget_socket(m_socket);
    const int result = ::close(m_socket);
    m_socket = -1;  // Linux releases the descriptor even when close reports an error
    return result == 0 ? SUCCESS : SOCKET_ERROR;
}

int SocketImplement::close_connection(int socket) {
    if (socket < 0) return INVALID_PARAM;
    set_blocking(socket, 0);
    return ::close(socket) == 0 ? SUCCESS : SOCKET_ERROR;
}

int SocketImplement::set_blocking(int socket, int mode) {
    if (mode != 0 && mode != 1) return SUCCESS;
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;
    // Only the O_NONBLOCK bit changes; the other status flags read above are written back as they
    // were.
    const int wanted = mode == 1 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(socket, F_SETFL, wanted) == 0 ? SUCCESS : SOCKET_ERROR;
}

void SocketImplement::set_parse_callback(SocketParseCallback callback) {
    comLib::ScopedLock lock(m_callback_mutex);
    m_parse = callback;
}

void SocketImplement::set_indication_callback(SocketIndicationCallback callback) {
    comLib::ScopedLock lock(m_callback_mutex);
    m_indication = callback;
}

void SocketImplement::log(int level, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    // The text is formatted here once and then passed on as a %s argument, so percent signs in it
    // are not read as a format again.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    switch (level) {
        case 1:
            m_log.error("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
        case 3:
            m_log.warn("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
        case 5:
            m_log.trace("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
        case 7:
            m_log.info("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
        case 9:
            m_log.debug("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
        default:
            m_log.fatal("[%s:%d] %s", m_local_ip, m_local_port, message);
            break;
    }
}

int SocketImplement::bind_local(int socket) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_local_port);
    if (std::strcmp(m_local_ip, "0.0.0.0") == 0) {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, m_local_ip, &local.sin_addr) != 1) {
        log(1, "Not an IPv4 address");
        return SOCKET_ERROR;
    }
    if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Port 0 lets the system choose a free port. The retry follows any bind failure, not just
        // a port in use.
        local.sin_port = 0;
        if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            log(1, "Bind error:%d", errno);
            return SOCKET_ERROR;
        }
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return SOCKET_ERROR;
    }
    // After the fallback this is the port really bound: if 8000 was taken and the system chose
    // 40001, get_local_port and the log prefix now give 40001.
    m_local_port = ntohs(bound.sin_port);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    log(9, "Got address %s:%d", text, m_local_port);
    return SUCCESS;
}

int SocketImplement::hand_off(int length, sockaddr_in& from, int from_length, int socket) {
    // The lock is held through the router call, so set_parse_callback on another thread waits
    // until this datagram is done. The mutex is recursive, so a wrapped send made from inside the
    // routing on this thread does not deadlock.
    comLib::ScopedLock lock(m_callback_mutex);
    int filter_result = 0;
    if (m_parse != nullptr) {
        filter_result = m_parse(m_receive_buffer, &length, &from, &from_length, socket);
        m_dirty = kReceiveSize;  // the filter may have written anywhere in the buffer
    }
    // Without a filter the result stays 0, so every datagram goes on to the router as unwrapped.
    if (filter_result != 0 && filter_result != 3) return INVALID_PACKET_TYPE;
    // The filter can rewrite length through its pointer, so it is checked before the router reads
    // that many bytes. Zero passes.
    if (length < 0 || length > kReceiveSize) {
        log(1, "Filter length %d out of range", length);
        return MESSAGE_ERROR;
    }
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    InboundRouter* router = InboundRouter::installed();
    if (router == nullptr) return NULL_POINTER;
    return router->on_message(m_receive_buffer, length, ip, ntohs(from.sin_port), m_transport,
                              filter_result == 3);
}

void SocketImplement::clear_receive_buffer() {
    // Zeroing just the marked bytes spares a 65000-byte memset per read when little was written;
    // code that fills the buffer must therefore keep m_dirty at least as large as what it wrote.
    if (m_dirty > 0) std::memset(m_receive_buffer, 0, static_cast<size_t>(m_dirty));
    m_dirty = 0;
}

}  // namespace VYNFramework
