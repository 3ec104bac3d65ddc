// Sockets and socket addresses (IPv4; IPv6 addresses are carried, not used).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "pj/types.h"

using pj_sock_t = int;
constexpr pj_sock_t PJ_INVALID_SOCKET = -1;

// A socket address of either family: 16 bytes for IPv4, 28 for IPv6.
union pj_sockaddr {
    sockaddr addr;
    sockaddr_in ipv4;
    sockaddr_in6 ipv6;
};
using pj_sockaddr_in = sockaddr_in;
static_assert(sizeof(pj_sockaddr_in) == 16 && sizeof(pj_sockaddr) == 28);

// IPv4 address from host text (dotted, or a name that resolves; null or empty: any address)
// and port. PJ_ERESOLVE when the name does not resolve.
pj_status_t pj_sockaddr_in_init(pj_sockaddr_in* addr, const pj_str_t* host, pj_uint16_t port);
pj_status_t pj_sockaddr_in_init2(pj_sockaddr_in* addr, const char* host, pj_uint16_t port);
pj_uint16_t pj_sockaddr_get_port(const void* addr);
void pj_sockaddr_set_port(void* addr, pj_uint16_t port);
int pj_sockaddr_get_len(const void* addr);
pj_bool_t pj_sockaddr_has_addr(const void* addr);
// 0 when family, address and port are equal; otherwise a consistent order.
int pj_sockaddr_cmp(const void* a, const void* b);
// Dotted text of an IPv4 address (a thread-local buffer, valid until the next call).
const char* pj_inet_ntoa(in_addr addr);
// "a.b.c.d:port" (IPv4) or "[v6]:port" into buf; returns buf.
char* pj_sockaddr_print(const void* addr, char* buf, int size);

// The host name, and the IPv4 addresses a name resolves to (at most `max`; returns how many).
pj_status_t pj_gethostname(char* buf, pj_size_t size);
int pj_resolve_ipv4(const char* name, in_addr* out, int max);

pj_status_t pj_sock_socket(int af, int type, int proto, pj_sock_t* out);
pj_status_t pj_sock_bind(pj_sock_t sock, const void* addr, int len);
pj_status_t pj_sock_bind_in(pj_sock_t sock, pj_uint32_t addr_host_order, pj_uint16_t port);
pj_status_t pj_sock_close(pj_sock_t sock);
pj_status_t pj_sock_connect(pj_sock_t sock, const void* addr, int len);
pj_status_t pj_sock_getsockname(pj_sock_t sock, void* addr, int* len);
// *len in: bytes to send or room to receive; out: bytes sent or received.
pj_status_t pj_sock_sendto(pj_sock_t sock, const void* data, pj_ssize_t* len, unsigned flags,
                           const void* to, int tolen);
pj_status_t pj_sock_recvfrom(pj_sock_t sock, void* buf, pj_ssize_t* len, unsigned flags, void* from,
                             int* fromlen);
// 1 when the socket is readable within msec, 0 on time-out, else a negative status.
int pj_sock_poll_readable(pj_sock_t sock, int msec);
