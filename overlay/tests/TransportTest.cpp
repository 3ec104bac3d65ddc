// Transport: socket map, candidate-address texts, network check and the receive loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "NetTestSupport.h"
#include "transport/TcpSocket.h"
#include "transport/Transport.h"

using namespace VYNFramework;
using nettest::RawUdp;

namespace {

// Tests the transport in two parts. The socket map, address parsing and network check run on the
// test thread against transports that are never started. The TransportLoop tests start the receive
// thread, send real traffic over loopback and watch what reaches a recording router. The interface
// list and the wait function are replaced by test versions, so failures can be produced at will.
TEST(TransportSockets, OneSocketPerTypeAndNoTcp) {
    Transport transport;
    auto* first = new UdpSocket("127.0.0.1", 4000);
    // Lives on the stack, so a transport that deleted or kept a refused socket would break this
    // test.
    UdpSocket second("127.0.0.1", 4001);
    EXPECT_EQ(transport.add_socket(nullptr), INVALID_PARAM);
    EXPECT_EQ(transport.add_socket(first), SUCCESS);
    EXPECT_EQ(transport.add_socket(&second), REPEAT_SOCKET_TYPE);
    EXPECT_EQ(transport.get_socket(UDP), first);
    EXPECT_EQ(transport.get_socket(TCP), nullptr);
    // No TCP socket has been added, so the send has nothing to go out on.
    EXPECT_EQ(transport.send("x", 1, "127.0.0.1", 9, TCP, false), UNSUPPORTED_TRANSPORT_TYPE);

    AddressInfo info;
    transport.get_local_info(info);
    EXPECT_STREQ(info.udp_ip, "127.0.0.1");
    EXPECT_EQ(info.udp_port, 4000);
    EXPECT_STREQ(info.tcp_ip, "");
}

// The last three fields count only when the result is SUCCESS; the failing rows just fill them in.
struct TextCase {
    const char* text;
    int result;
    addrtype kind;
    const char* ip;
    uint16_t port;
};

TEST(TransportAddressText, ParsesKindProtocolIpAndPort) {
    // Four fields give kind, protocol, address and port; with three and a leading protocol the
    // kind defaults to HOST. Upper case is accepted, and a port that is missing or not a number
    // becomes 0, while the overlong port text is refused.
    const TextCase cases[] = {
        {"relay:udp:192.168.1.2:4000", SUCCESS, RELAY, "192.168.1.2", 4000},
        {"udp:192.168.1.3:4001", SUCCESS, HOST, "192.168.1.3", 4001},
        {"SVRREFLEX:UDP:10.0.0.1:5", SUCCESS, SVRREFLEX, "10.0.0.1", 5},
        {"peerreflex:tcp:10.0.0.2:x", SUCCESS, PEERREFLEX, "10.0.0.2", 0},
        {"peerreflex:udp::10.0.0.4", SUCCESS, PEERREFLEX, "10.0.0.4", 0},  // a run of ":" is one
        {"relay:", INVALID_PARAM, HOST, nullptr, 0},
        {":udp:1.2.3.4:5", INVALID_PARAM, HOST, nullptr, 0},
        {"udp1.2.3.4", INVALID_PARAM, HOST, nullptr, 0},
        {"host:udp:1.2.3.4:12345678901234567890123456789012", INVALID_PARAM, HOST, nullptr, 0},
    };
    for (const TextCase& c : cases) {
        // A new transport for each row keeps an address stored by one row from satisfying the
        // next.
        Transport transport;
        auto* socket = new UdpSocket("127.0.0.1", 4000);
        transport.add_socket(socket);
        EXPECT_EQ(transport.add_connect_info(c.text, UDP), c.result) << c.text;
        // Failing rows hold a null address, which must not reach the string comparison below.
        if (c.result != SUCCESS) continue;
        connect_info info;
        ASSERT_EQ(socket->get_connect_info(c.kind, info), SUCCESS) << c.text;
        EXPECT_EQ(info.ip, c.ip) << c.text;
        EXPECT_EQ(info.port, c.port) << c.text;
        EXPECT_EQ(info.transport, UDP) << "the protocol field is not used: " << c.text;
    }
    // Addresses are stored in the socket of the given type, so without one even a valid text
    // fails.
    Transport empty;
    EXPECT_EQ(empty.add_connect_info("udp:1.2.3.4:5", UDP), SOCKET_ERROR);
}

TEST(TransportAddressText, SplitLeavesMissingFieldsUntouched) {
    std::string ip = "keep", port = "keep", protocol = "keep";
    // The empty stretches around "udp" yield no fields, and the single field left goes to the
    // protocol. The split accepts a leading colon, which add_connect_info() refuses above.
    EXPECT_EQ(Transport::split_address("::udp::", &ip, &port, &protocol), SUCCESS);
    EXPECT_EQ(protocol, "udp");
    EXPECT_EQ(ip, "keep");
    EXPECT_EQ(port, "keep");
    EXPECT_EQ(Transport::split_address(nullptr, &ip, &port, &protocol), INVALID_PARAM);
}

TEST(TransportNetwork, DownUnlessAnUpNonLoopbackIpv4Interface) {
    using List = std::vector<InterfaceAddress>;
    struct Case {
        List list;
        bool listed;
        int down;
    };
    // The flags after the name are up, loopback and IPv4. One interface has to meet all the
    // conditions by itself: in the fourth row eth0 lacks IPv4 and lo is a loopback, so the network
    // counts as down.
    const Case cases[] = {
        {{{"eth0", true, false, true}}, true, 0},
        {{{"lo", true, true, true}}, true, 1},
        {{{"eth0", false, false, true}}, true, 1},
        {{{"eth0", true, false, false}, {"lo", true, true, true}}, true, 1},
        {{{"eth0", true, false, true}}, false, 1},  // the system refused the list
        {{}, true, 1},
    };
    for (const Case& c : cases) {
        Transport transport;
        transport.set_interface_lister([&c](List& list) {
            list = c.list;
            return c.listed;
        });
        EXPECT_EQ(transport.is_network_down(), c.down);
    }
}

// The transport's destructor ends its thread and deletes its sockets.
class TransportLoop : public ::testing::Test {
protected:
    nettest::RecordingRouter router;
    nettest::RouterScope scope{&router};
    // Declared after the router and its scope, so it is destroyed before them and its thread ends
    // while the router still exists.
    Transport transport;
    RawUdp peer;
};

TEST_F(TransportLoop, RoutesEveryDatagramInOrder) {
    auto socket = nettest::open_udp();
    ASSERT_TRUE(socket);
    // Read before release(), because the socket belongs to the transport afterwards.
    const uint16_t port = socket->get_local_port();
    transport.add_socket(socket.release());
    ASSERT_TRUE(transport.start(nullptr, 10000));
    for (int i = 0; i < 20; ++i) peer.send_to("d" + std::to_string(i), port);
    ASSERT_TRUE(router.wait_for(20));
    auto received = router.received();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(received[i].data, "d" + std::to_string(i));

    const auto begin = std::chrono::steady_clock::now();
    transport.stop(5000);
    EXPECT_TRUE(transport.is_finished());
    // The bound lies well under the 5000 given to stop(), so stopping has to rouse an idle loop
    // instead of sitting out the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
}

// A wait that fails while marking every entry readable: nothing may be dispatched.
std::mutex g_poll_mutex;
std::condition_variable g_poll_cond;
std::vector<std::chrono::steady_clock::time_point> g_poll_calls;

// The state is kept in globals guarded by a mutex, as a plain function replacing poll() has
// nowhere else to put it and runs on the transport's thread.
int failing_poll(pollfd* fds, nfds_t count, int) {
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = POLLIN;
    std::lock_guard<std::mutex> lock(g_poll_mutex);
    g_poll_calls.push_back(std::chrono::steady_clock::now());
    g_poll_cond.notify_all();
    // Set last, so that the calls above cannot overwrite the value the loop reads after the
    // return.
    errno = ENOMEM;
    return -1;
}

TEST_F(TransportLoop, FailedWaitDispatchesNothingAndBacksOff) {
    auto socket = nettest::open_udp();
    ASSERT_TRUE(socket);
    // Sent before the loop starts, so the datagram is waiting in the socket and a loop that
    // ignored the failure would deliver it.
    peer.send_to("pending", socket->get_local_port());
    transport.add_socket(socket.release());
    transport.set_poll_function(failing_poll);
    ASSERT_TRUE(transport.start(nullptr, 10000));
    {
        std::unique_lock<std::mutex> lock(g_poll_mutex);
        ASSERT_TRUE(g_poll_cond.wait_for(lock, std::chrono::seconds(5),
                                         [] { return g_poll_calls.size() >= 2; }));
        // The gap between two failed waits shows a pause; a loop retrying at once would spin.
        EXPECT_GE(g_poll_calls[1] - g_poll_calls[0], std::chrono::milliseconds(400));
    }
    EXPECT_TRUE(router.received().empty());
    // The thread is stopped before the wait function is swapped, since the running loop calls it.
    // The same transport then starts again with its socket still in place.
    transport.stop(5000);
    transport.set_poll_function(::poll);
    ASSERT_TRUE(transport.start(nullptr, 10000));
    EXPECT_TRUE(router.wait_for(1)) << "the datagram waited and is read once the wait works";
}

TEST_F(TransportLoop, TcpConnectionsAreAcceptedAndRead) {
    auto* server = new TcpSocket("127.0.0.1", 0);
    ASSERT_EQ(server->open(), SUCCESS);
    ASSERT_EQ(server->listen(5), SUCCESS);
    // Port 0 lets the system choose a free port, so the real number is known only after open().
    const uint16_t port = server->get_local_port();
    transport.add_socket(server);
    ASSERT_TRUE(transport.start(nullptr, 10000));

    TcpSocket client("127.0.0.1", 0);
    ASSERT_EQ(client.open(), SUCCESS);
    // The client never connects explicitly; send() sets up the connection from the address it is
    // given.
    EXPECT_EQ(client.send("stream", 6, "127.0.0.1", port, false), SUCCESS);
    ASSERT_TRUE(router.wait_for(1));
    auto received = router.received();
    EXPECT_EQ(received[0].data, "stream");
    EXPECT_EQ(received[0].transport, TCP);
    EXPECT_EQ(transport.send("x", 1, "127.0.0.1", port, UDP, false), UNSUPPORTED_TRANSPORT_TYPE);
}

}  // namespace
