/*
 * Wraps the POSIX socket calls and turns their failures into status values. The address helpers
 * take an untyped pointer, view it as pj_sockaddr and let the family decide which fields are read:
 * AF_INET6 selects the IPv6 ones, anything else is treated as IPv4. Ports are in host byte order
 * for callers and in network order inside the address. Host names go through pj_resolve_ipv4, so
 * they give IPv4 addresses.
 */
#include "pj/sock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pj/status.h"

pj_status_t pj_sockaddr_in_init(pj_sockaddr_in* addr, const pj_str_t* host, pj_uint16_t port) {
    if (addr == nullptr) return PJ_EINVAL;
    std::memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    if (host == nullptr || host->ptr == nullptr || host->slen <= 0) return PJ_SUCCESS;
    char text[256];
    // The text is copied to add the ending zero that inet_pton needs, which leaves room for 255
    // characters.
    if (host->slen >= static_cast<pj_ssize_t>(sizeof text)) return PJ_ENAMETOOLONG;
    std::memcpy(text, host->ptr, static_cast<size_t>(host->slen));
    text[host->slen] = '\0';
    if (inet_pton(AF_INET, text, &addr->sin_addr) == 1) return PJ_SUCCESS;
    return pj_resolve_ipv4(text, &addr->sin_addr, 1) == 1 ? PJ_SUCCESS : PJ_ERESOLVE;
}

pj_status_t pj_sockaddr_in_init2(pj_sockaddr_in* addr, const char* host, pj_uint16_t port) {
    // A null host becomes length 0 and so the wildcard address. The cast just fits the type of
    // ptr; the text is not written to.
    pj_str_t s{const_cast<char*>(host), host ? static_cast<pj_ssize_t>(std::strlen(host)) : 0};
    return pj_sockaddr_in_init(addr, &s, port);
}

pj_uint16_t pj_sockaddr_get_port(const void* addr) {
    const auto* a = static_cast<const pj_sockaddr*>(addr);
    return ntohs(a->addr.sa_family == AF_INET6 ? a->ipv6.sin6_port : a->ipv4.sin_port);
}

void pj_sockaddr_set_port(void* addr, pj_uint16_t port) {
    auto* a = static_cast<pj_sockaddr*>(addr);
    if (a->addr.sa_family == AF_INET6)
        a->ipv6.sin6_port = htons(port);
    else
        a->ipv4.sin_port = htons(port);
}

int pj_sockaddr_get_len(const void* addr) {
    return static_cast<const pj_sockaddr*>(addr)->addr.sa_family == AF_INET6
               ? static_cast<int>(sizeof(sockaddr_in6))
               : static_cast<int>(sizeof(sockaddr_in));
}

pj_bool_t pj_sockaddr_has_addr(const void* addr) {
    const auto* a = static_cast<const pj_sockaddr*>(addr);
    if (a->addr.sa_family == AF_INET6) return !IN6_IS_ADDR_UNSPECIFIED(&a->ipv6.sin6_addr);
    return a->ipv4.sin_addr.s_addr != 0;
}

// Orders by family, then address, then port, and returns exactly -1, 0 or 1.
int pj_sockaddr_cmp(const void* pa, const void* pb) {
    const auto* a = static_cast<const pj_sockaddr*>(pa);
    const auto* b = static_cast<const pj_sockaddr*>(pb);
    if (a->addr.sa_family != b->addr.sa_family)
        return a->addr.sa_family < b->addr.sa_family ? -1 : 1;
    int d;
    if (a->addr.sa_family == AF_INET6) {
        d = std::memcmp(&a->ipv6.sin6_addr, &b->ipv6.sin6_addr, sizeof(in6_addr));
    } else {
        uint32_t x = ntohl(a->ipv4.sin_addr.s_addr), y = ntohl(b->ipv4.sin_addr.s_addr);
        d = x == y ? 0 : (x < y ? -1 : 1);
    }
    if (d != 0) return d < 0 ? -1 : 1;
    pj_uint16_t pa16 = pj_sockaddr_get_port(a), pb16 = pj_sockaddr_get_port(b);
    return pa16 == pb16 ? 0 : (pa16 < pb16 ? -1 : 1);
}

// The text lives in one buffer per thread, so the next call on that thread overwrites it; two
// calls in one printf would show the same address.
const char* pj_inet_ntoa(in_addr addr) {
    thread_local char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

char* pj_sockaddr_print(const void* addr, char* buf, int size) {
    const auto* a = static_cast<const pj_sockaddr*>(addr);
    char host[INET6_ADDRSTRLEN] = "";
    if (a->addr.sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &a->ipv6.sin6_addr, host, sizeof host);
        std::snprintf(buf, static_cast<size_t>(size), "[%s]:%u", host, pj_sockaddr_get_port(a));
    } else {
        inet_ntop(AF_INET, &a->ipv4.sin_addr, host, sizeof host);
        std::snprintf(buf, static_cast<size_t>(size), "%s:%u", host, pj_sockaddr_get_port(a));
    }
    return buf;
}

pj_status_t pj_gethostname(char* buf, pj_size_t size) {
    if (buf == nullptr || size == 0) return PJ_EINVAL;
    if (gethostname(buf, size) != 0) return pj_get_os_error();
    // A name that was cut to fit may come back without its ending zero.
    buf[size - 1] = '\0';
    return PJ_SUCCESS;
}

int pj_resolve_ipv4(const char* name, in_addr* out, int max) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
    int n = 0;
    for (addrinfo* ai = list; ai != nullptr && n < max; ai = ai->ai_next) {
        out[n++] = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
    }
    freeaddrinfo(list);
    return n;
}

pj_status_t pj_sock_socket(int af, int type, int proto, pj_sock_t* out) {
    if (out == nullptr) return PJ_EINVAL;
    // Close-on-exec keeps the descriptor out of programs this process starts.
    int fd = ::socket(af, type | SOCK_CLOEXEC, proto);
    if (fd < 0) {
        *out = PJ_INVALID_SOCKET;
        return pj_get_netos_error();
    }
    *out = fd;
    return PJ_SUCCESS;
}

pj_status_t pj_sock_bind(pj_sock_t sock, const void* addr, int len) {
    return ::bind(sock, static_cast<const sockaddr*>(addr), static_cast<socklen_t>(len)) == 0
               ? PJ_SUCCESS
               : pj_get_netos_error();
}

pj_status_t pj_sock_bind_in(pj_sock_t sock, pj_uint32_t addr_host_order, pj_uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(addr_host_order);
    a.sin_port = htons(port);
    return pj_sock_bind(sock, &a, sizeof a);
}

pj_status_t pj_sock_close(pj_sock_t sock) {
    return ::close(sock) == 0 ? PJ_SUCCESS : pj_get_netos_error();
}

pj_status_t pj_sock_connect(pj_sock_t sock, const void* addr, int len) {
    return ::connect(sock, static_cast<const sockaddr*>(addr), static_cast<socklen_t>(len)) == 0
               ? PJ_SUCCESS
               : pj_get_netos_error();
}

pj_status_t pj_sock_getsockname(pj_sock_t sock, void* addr, int* len) {
    if (len == nullptr) return PJ_EINVAL;
    // *len is the room at addr on entry and the length of the address on success.
    auto l = static_cast<socklen_t>(*len);
    if (::getsockname(sock, static_cast<sockaddr*>(addr), &l) != 0) return pj_get_netos_error();
    *len = static_cast<int>(l);
    return PJ_SUCCESS;
}

pj_status_t pj_sock_sendto(pj_sock_t sock, const void* data, pj_ssize_t* len, unsigned flags,
                           const void* to, int tolen) {
    if (len == nullptr || *len < 0) return PJ_EINVAL;
    // MSG_NOSIGNAL makes a send on a broken stream fail with a status instead of raising SIGPIPE.
    // *len changes on success alone, and on a stream socket it can then be smaller than asked.
    ssize_t n =
        ::sendto(sock, data, static_cast<size_t>(*len), static_cast<int>(flags) | MSG_NOSIGNAL,
                 static_cast<const sockaddr*>(to), static_cast<socklen_t>(tolen));
    if (n < 0) return pj_get_netos_error();
    *len = n;
    return PJ_SUCCESS;
}

pj_status_t pj_sock_recvfrom(pj_sock_t sock, void* buf, pj_ssize_t* len, unsigned flags, void* from,
                             int* fromlen) {
    if (len == nullptr || *len < 0) return PJ_EINVAL;
    socklen_t fl = fromlen ? static_cast<socklen_t>(*fromlen) : 0;
    ssize_t n = ::recvfrom(sock, buf, static_cast<size_t>(*len), static_cast<int>(flags),
                           static_cast<sockaddr*>(from), fromlen ? &fl : nullptr);
    // A result of 0 is a success: an empty datagram, or on a stream the end of the peer's data.
    if (n < 0) return pj_get_netos_error();
    *len = n;
    if (fromlen) *fromlen = static_cast<int>(fl);
    return PJ_SUCCESS;
}

int pj_sock_poll_readable(pj_sock_t sock, int msec) {
    pollfd p{sock, POLLIN, 0};
    int n = ::poll(&p, 1, msec);
    if (n < 0) return -pj_get_netos_error();
    if (n == 0) return 0;
    // Error and hang-up events also count as readable, so that the following receive reports them;
    // POLLNVAL means the descriptor is not open.
    return (p.revents & POLLNVAL) ? -PJ_EINVALIDOP : 1;
}
