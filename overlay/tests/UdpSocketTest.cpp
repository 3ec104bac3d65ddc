// UDP socket: open rules, the application's filter and wrapping callbacks, candidate addresses.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>

#include "NetTestSupport.h"
#include "transport/UdpSocket.h"

using namespace VYNFramework;
using nettest::RawUdp;

namespace {

// One row of the table for open(): the address text to ask for, whether to ask for port 0, and the
// result expected. Malformed address texts and a zero port are told apart from a good address
// whose port is merely busy.
struct OpenCase {
    const char* ip;
    bool take_port;  // the requested port is held by another socket
    bool zero_port;
    int result;
};

TEST(UdpSocketOpen, FollowsTheAddressRules) {
    const OpenCase cases[] = {
        {"0.0.0.0", false, false, SUCCESS},         // exactly 7 characters
        {"127.0.0.1", true, false, SUCCESS},        // taken port: a system port instead
        {"0.0.0.", false, false, INVALID_PARAM},    // 6 characters
        {"127.0.0.1", false, true, INVALID_PARAM},  // port 0
        {"localhost", false, false, SOCKET_ERROR},  // not dotted IPv4
    };
    for (const OpenCase& c : cases) {
        RawUdp holder(std::strcmp(c.ip, "0.0.0.0") == 0 ? "0.0.0.0" : "127.0.0.1");
        const uint16_t port = c.zero_port ? 0 : holder.port();
        UdpSocket socket(c.ip, port);
        EXPECT_EQ(socket.open(), c.result) << c.ip;
        if (c.result != SUCCESS) {
            // A refused open must leave the descriptor at -1. The remaining checks need an open
            // socket, so the row ends here.
            EXPECT_EQ(socket.get_socket(), -1) << c.ip;
            continue;
        }
        EXPECT_GE(socket.get_socket(), 0);
        EXPECT_NE(socket.get_local_port(), 0);
        EXPECT_NE(socket.get_local_port(), holder.port()) << "the held port is taken";
        connect_info host;
        ASSERT_EQ(socket.get_connect_info(HOST, host), SUCCESS);
        EXPECT_EQ(host.port, socket.get_local_port());
        EXPECT_EQ(host.ip, c.ip);
        EXPECT_EQ(host.transport, UDP);
    }
}

// The descriptor number is copied out before the inner scope destroys the socket, because the
// object cannot be asked afterwards. fcntl returns -1 for a number that is no longer open; nothing
// may open another descriptor in between, since the system could hand out the same number again.
TEST(UdpSocketOpen, DeletingTheSocketClosesIt) {
    int fd = -1;
    {
        auto socket = nettest::open_udp();
        ASSERT_TRUE(socket);
        fd = socket->get_socket();
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// Three additions leave two entries, since the second RELAY takes the place of the first. HOST
// comes first in the list although it was added after a RELAY, so the order follows the kind and
// not the insertion. The socket is never opened here.
TEST(UdpSocketCandidates, OneAddressPerKindInKindOrder) {
    UdpSocket socket("127.0.0.1", 4000);
    socket.add_connect_info({"10.0.0.1", 1, UDP, RELAY});
    socket.add_connect_info({"10.0.0.2", 2, UDP, HOST});
    socket.add_connect_info({"10.0.0.3", 3, UDP, RELAY});  // replaces the first relay
    std::vector<connect_info> list;
    socket.get_connect_infos(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, HOST);
    EXPECT_EQ(list[1].ip, "10.0.0.3");
    connect_info out;
    EXPECT_EQ(socket.get_connect_info(SVRREFLEX, out), NOT_FOUND);
}

// Filters: each behaves by the first byte of the datagram.
int g_filter_result = 0;
int g_filter_length = -2;  // -2: leave the length alone

// The result and the forced length are globals because the callback receives no test state.
// Stripping comes first and the forced length last, so a row with result 3 and length -1 reports
// -1 even after the envelope was removed. "ENV:abc" has 7 bytes; result 3 moves the last 3 to the
// front and reports length 3. Input must hold at least 4 bytes for that.
int filter(char* data, int* length, sockaddr_in*, int*, int) {
    if (g_filter_result == 3) {  // strip a 4-byte envelope
        // Source and destination overlap, which memmove allows and memcpy does not.
        std::memmove(data, data + 4, static_cast<size_t>(*length - 4));
        *length -= 4;
    }
    if (g_filter_length != -2) *length = g_filter_length;
    return g_filter_result;
}

void wrap(char* out, const char* data, int* length) {
    std::memcpy(out, "WRAP", 4);
    std::memcpy(out + 4, data, static_cast<size_t>(*length));
    *length += 4;
}

// Touches no output and only claims one byte more than the wrap limit, so send() has to reject it
// by the reported length.
void wrap_too_long(char*, const char*, int* length) {
    *length = SocketImplement::kWrapSize + 1;
}

class UdpSocketExchange : public ::testing::Test {
protected:
    void SetUp() override {
        socket = nettest::open_udp();
        ASSERT_TRUE(socket);
        // The filter settings are globals that outlive a test, so each test starts from "accept,
        // length unchanged".
        g_filter_result = 0;
        g_filter_length = -2;
    }

    nettest::RecordingRouter router;
    // Members are destroyed in reverse order: the socket goes before the scope and the router, so
    // it never outlives the router it delivers to.
    nettest::RouterScope scope{&router};
    std::unique_ptr<UdpSocket> socket;
    RawUdp peer;
};

TEST_F(UdpSocketExchange, WithoutAFilterEveryDatagramIsVynp) {
    peer.send_to("hello", socket->get_local_port());
    EXPECT_EQ(nettest::read_once(*socket), SUCCESS);
    auto received = router.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, "hello");
    EXPECT_EQ(received[0].ip, "127.0.0.1");
    EXPECT_EQ(received[0].port, peer.port());
    EXPECT_EQ(received[0].transport, UDP);
    EXPECT_FALSE(received[0].wrapped);
}

TEST_F(UdpSocketExchange, FilterResultsDecideTheHandOff) {
    socket->set_parse_callback(filter);
    struct Case {
        int filter_result;
        int forced_length;
        int read_result;
        const char* routed;  // null: nothing reaches the router
        bool wrapped;
    };
    const Case cases[] = {
        {0, -2, SUCCESS, "ENV:abc", false},
        {3, -2, SUCCESS, "abc", true},
        {1, -2, INVALID_PACKET_TYPE, nullptr, false},
        {7, -2, INVALID_PACKET_TYPE, nullptr, false},
        {0, SocketImplement::kReceiveSize + 1, MESSAGE_ERROR, nullptr, false},
        {3, -1, MESSAGE_ERROR, nullptr, false},
    };
    // The router keeps its datagrams across the rows, so the expected count is cumulative. It
    // rises only for rows that name a routed text and ends at 2; a rejected row must leave it
    // unchanged.
    size_t expected = 0;
    for (const Case& c : cases) {
        g_filter_result = c.filter_result;
        g_filter_length = c.forced_length;
        peer.send_to("ENV:abc", socket->get_local_port());
        EXPECT_EQ(nettest::read_once(*socket), c.read_result) << c.filter_result;
        auto received = router.received();
        if (c.routed != nullptr) ++expected;
        ASSERT_EQ(received.size(), expected) << c.filter_result;
        if (c.routed != nullptr) {
            EXPECT_EQ(received.back().data, c.routed);
            EXPECT_EQ(received.back().wrapped, c.wrapped);
        }
    }
}

TEST_F(UdpSocketExchange, WrapGoesThroughTheIndicationCallbackWhenInstalled) {
    EXPECT_EQ(socket->send("abc", 3, "127.0.0.1", peer.port(), true), SUCCESS);
    std::string data;
    ASSERT_TRUE(peer.receive(data));
    EXPECT_EQ(data, "abc") << "no callback: sent unwrapped";

    socket->set_indication_callback(wrap);
    EXPECT_EQ(socket->send("abc", 3, "127.0.0.1", peer.port(), true), SUCCESS);
    ASSERT_TRUE(peer.receive(data));
    EXPECT_EQ(data, "WRAPabc");
    EXPECT_EQ(socket->send("abc", 3, "127.0.0.1", peer.port(), false), SUCCESS);
    ASSERT_TRUE(peer.receive(data));
    EXPECT_EQ(data, "abc") << "unmarked datagrams are not wrapped";

    socket->set_indication_callback(wrap_too_long);
    EXPECT_EQ(socket->send("abc", 3, "127.0.0.1", peer.port(), true), INVALID_PARAM);
    EXPECT_FALSE(peer.receive(data, 100));
}

TEST_F(UdpSocketExchange, FailedReadReachesNoOneAndTheNextReadWorks) {
    ReadSet set;
    int highest = 0;
    socket->add_read_fds(highest, set);
    // poll() writes revents itself, so the false POLLIN has to be set after it. The read then
    // finds an empty queue and must return an error at once instead of waiting.
    poll(set.entries(), 1, 0);
    set.entries()[0].revents = POLLIN;  // marked, but nothing waits
    EXPECT_EQ(socket->on_readable(set), SOCKET_ERROR);
    EXPECT_TRUE(router.received().empty());
    peer.send_to("next", socket->get_local_port());
    EXPECT_EQ(nettest::read_once(*socket), SUCCESS);
    EXPECT_EQ(router.received().size(), 1u);
}

TEST(ReadSet, HoldsEachHandleOnceAndAtMost64) {
    ReadSet set;
    EXPECT_TRUE(set.add(0)) << "0 is a valid descriptor";
    EXPECT_FALSE(set.add(0));
    EXPECT_FALSE(set.add(-1));
    // Descriptor 0 is already in, so the loop from 1 to kMaxHandles - 1 fills the set exactly. The
    // refused duplicate and the refused -1 have used no place, and 1000 fails only because the set
    // is full.
    for (int fd = 1; fd < ReadSet::kMaxHandles; ++fd) EXPECT_TRUE(set.add(fd));
    EXPECT_FALSE(set.add(1000));
    EXPECT_EQ(set.count(), ReadSet::kMaxHandles);
}

}  // namespace
