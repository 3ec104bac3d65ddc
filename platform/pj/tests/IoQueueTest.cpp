/*
 * Sends a datagram from a loopback socket to itself and checks that the queued read finishes
 * through pj_ioqueue_poll, which calls OnRead. The callback reaches the test's Reader through the
 * user data set at registration.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "pj/ioqueue.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

// Holds the buffers of a pending read. They are filled after pj_ioqueue_recvfrom has returned, so
// the object must stay alive until the read completes.
struct Reader {
    char buf[64];
    pj_sockaddr from{};
    int fromlen = sizeof(pj_sockaddr);
    pj_ioqueue_op_key_t op{};
    pj_ssize_t got = 0;
    int completions = 0;
};

void OnRead(pj_ioqueue_key_t* key, pj_ioqueue_op_key_t*, pj_ssize_t bytes) {
    auto* r = static_cast<Reader*>(pj_ioqueue_get_user_data(key));
    r->got = bytes;
    ++r->completions;
}

}  // namespace

TEST(IoQueue, ReadsCompleteOnlyThroughPoll) {
    pj_caching_pool cp;
    pj_caching_pool_init(&cp, 0);
    pj_pool_t* pool = pj_pool_create(cp.factory, "ioq", 1024, 1024);
    pj_ioqueue_t* ioq;
    // Room for one socket, which is why the second registration below gives PJ_ETOOMANY.
    ASSERT_EQ(pj_ioqueue_create(pool, 1, &ioq), PJ_SUCCESS);

    pj_sock_t sock;
    ASSERT_EQ(pj_sock_socket(AF_INET, SOCK_DGRAM, 0, &sock), PJ_SUCCESS);
    // Port 0 lets the system choose a free port; pj_sock_getsockname then tells the test where to
    // send.
    ASSERT_EQ(pj_sock_bind_in(sock, INADDR_LOOPBACK, 0), PJ_SUCCESS);
    pj_sockaddr self{};
    int len = sizeof self;
    pj_sock_getsockname(sock, &self, &len);

    Reader r;
    pj_ioqueue_callback cb{};
    cb.on_read_complete = OnRead;
    pj_ioqueue_key_t* key;
    ASSERT_EQ(pj_ioqueue_register_sock(pool, ioq, sock, &r, &cb, &key), PJ_SUCCESS);
    pj_ioqueue_key_t* second;
    EXPECT_EQ(pj_ioqueue_register_sock(pool, ioq, sock, &r, &cb, &second), PJ_ETOOMANY);

    pj_ioqueue_op_key_init(&r.op, sizeof r.op);
    pj_ssize_t room = sizeof r.buf;
    ASSERT_EQ(pj_ioqueue_recvfrom(key, &r.op, r.buf, &room, 0, &r.from, &r.fromlen), PJ_EPENDING);
    // The operation key is still in use by the pending read, so it cannot start another.
    EXPECT_EQ(pj_ioqueue_recvfrom(key, &r.op, r.buf, &room, 0, &r.from, &r.fromlen), PJ_EBUSY);
    pj_time_val short_wait{0, 10};
    // Nothing has been sent yet, so the wait of 10 ms ends with no event and the read stays
    // pending.
    EXPECT_EQ(pj_ioqueue_poll(ioq, &short_wait), 0);

    pj_ssize_t n = 4;
    ASSERT_EQ(pj_ioqueue_sendto(key, nullptr, "stun", &n, 0, &self, len), PJ_SUCCESS);
    pj_time_val wait{1, 0};
    EXPECT_EQ(pj_ioqueue_poll(ioq, &wait), 1);
    EXPECT_EQ(r.completions, 1);
    EXPECT_EQ(r.got, 4);
    EXPECT_EQ(std::string(r.buf, 4), "stun");
    EXPECT_EQ(pj_sockaddr_cmp(&r.from, &self), 0);

    // The key goes before its queue, and both before the pool they were created from.
    EXPECT_EQ(pj_ioqueue_unregister(key), PJ_SUCCESS);
    EXPECT_EQ(pj_ioqueue_destroy(ioq), PJ_SUCCESS);
    pj_pool_release(pool);
    pj_caching_pool_destroy(&cp);
}
