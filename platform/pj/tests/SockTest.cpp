/*
 * Exercises IPv4 address handling and then a real datagram on the loopback interface. The socket
 * test sends to its own address, so one socket covers binding, sending, waiting and receiving.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "pj/sock.h"
#include "pj/status.h"
#include "pj/string.h"

TEST(SockAddr, InitPrintCompare) {
    pj_sockaddr a{}, b{};
    pj_str_t host = pj_cstr("10.0.0.1");
    ASSERT_EQ(pj_sockaddr_in_init(&a.ipv4, &host, 5060), PJ_SUCCESS);
    ASSERT_EQ(pj_sockaddr_in_init2(&b.ipv4, "10.0.0.1", 5061), PJ_SUCCESS);
    char text[64];
    EXPECT_EQ(std::string(pj_sockaddr_print(&a, text, sizeof text)), "10.0.0.1:5060");
    EXPECT_EQ(pj_sockaddr_get_port(&a), 5060);
    // The addresses are equal, so the order comes from the ports, 5060 before 5061.
    EXPECT_LT(pj_sockaddr_cmp(&a, &b), 0);
    pj_sockaddr_set_port(&b, 5060);
    EXPECT_EQ(pj_sockaddr_cmp(&a, &b), 0);
    EXPECT_EQ(pj_sockaddr_get_len(&a), 16);
    EXPECT_EQ(std::string(pj_inet_ntoa(a.ipv4.sin_addr)), "10.0.0.1");
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(pj_sockaddr_in_init2(&a.ipv4, "no-such-host.invalid", 1), PJ_ERESOLVE);
    // A null host means any address, which counts as having no address even though the port is
    // set.
    ASSERT_EQ(pj_sockaddr_in_init2(&a.ipv4, nullptr, 7), PJ_SUCCESS);
    EXPECT_FALSE(pj_sockaddr_has_addr(&a));
}

TEST(Sock, LoopbackDatagramAndReadableWait) {
    pj_sock_t s;
    ASSERT_EQ(pj_sock_socket(AF_INET, SOCK_DGRAM, 0, &s), PJ_SUCCESS);
    ASSERT_EQ(pj_sock_bind_in(s, INADDR_LOOPBACK, 0), PJ_SUCCESS);
    pj_sockaddr self{};
    int len = sizeof self;
    ASSERT_EQ(pj_sock_getsockname(s, &self, &len), PJ_SUCCESS);
    // A time-out of 0 only looks at the socket, and nothing has been sent yet.
    EXPECT_EQ(pj_sock_poll_readable(s, 0), 0);
    pj_ssize_t n = 5;
    ASSERT_EQ(pj_sock_sendto(s, "hello", &n, 0, &self, len), PJ_SUCCESS);
    EXPECT_EQ(pj_sock_poll_readable(s, 1000), 1);
    char buf[16];
    pj_sockaddr from{};
    int fromlen = sizeof from;
    // The same variable goes in as the room in buf, 16, and comes out as the bytes received, 5.
    n = sizeof buf;
    ASSERT_EQ(pj_sock_recvfrom(s, buf, &n, 0, &from, &fromlen), PJ_SUCCESS);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(pj_sockaddr_cmp(&from, &self), 0);
    EXPECT_EQ(pj_sock_close(s), PJ_SUCCESS);
}
