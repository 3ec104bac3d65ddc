// Node and peer identity: bounded identity fields, service types, sessions, the candidate
// super-node list and the sender peer info.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

#include "EngineTestSupport.h"
#include "NetTestSupport.h"
#include "comlib/Hash.h"
#include "comlib/HexString.h"
#include "src/sys/SystemStat.h"

using namespace VYNFramework;
using enginetest::TestNode;

namespace {

// Sets identity state on TestNode objects and reads it back, so that both the return code and what
// stays stored are checked. The NodeIdentity tests need no socket, while the NodeIdentityLoopback
// ones first open a TransportSocket because their expected results depend on its port. Session and
// hashed ids are checked by rebuilding the identity text, hashing it with comLib and comparing the
// digests. The candidate list test is fed with one-address UDP peers from peer_at.
peerinfo peer_at(const char* ip, uint16_t port) {
    peerinfo p;
    p.clear();
    p.present = true;
    std::vector<connect_info> one{{ip, port, UDP, HOST}};
    fill_address_list(p.addresses, one);
    return p;
}

// A UDP socket of the transport on 127.0.0.1 for one test.
class TransportSocket {
public:
    // The transport is global and outlives the test, so it takes the socket here and the
    // destructor clears it again. Both users declare this object before the node, which is
    // therefore destroyed while the socket is still there.
    TransportSocket() { g_transport.add_socket(nettest::open_udp().release()); }
    ~TransportSocket() { g_transport.clear_sockets(); }
    uint16_t port() const { return g_transport.get_socket(UDP)->get_local_port(); }
};

}  // namespace

TEST(NodeIdentity, IdentityFieldsRefuseWhatDoesNotFit) {
    TestNode node;
    // 99 characters are accepted and 100 are refused, which fixes the limit from both sides.
    const std::string name99(99, 'n');
    EXPECT_EQ(node.set_user_name(name99.c_str()), SUCCESS);
    EXPECT_EQ(node.set_user_name(std::string(100, 'x').c_str()), INVALID_PARAM);
    EXPECT_EQ(std::string(node.get_user_name()), name99) << "a refused name changes nothing";

    unsigned char id[120];
    // Each byte holds its own index, so data starting at id + 1 would begin with 1. Reading back a
    // first byte of 0 shows that the refused call wrote nothing.
    for (int i = 0; i < 120; ++i) id[i] = static_cast<unsigned char>(i);
    int length = -1;
    EXPECT_EQ(node.set_local_id(id, 100), SUCCESS);
    EXPECT_EQ(node.set_local_id(id + 1, 120), INVALID_PARAM);
    EXPECT_EQ(node.get_local_id(&length)[0], 0);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(node.set_local_id(id, -1), INVALID_PARAM);
    // A null id is accepted even with a positive length and empties the field: the stored length
    // goes from 100 to 0.
    EXPECT_EQ(node.set_local_id(nullptr, 5), SUCCESS);
    node.get_local_id(&length);
    EXPECT_EQ(length, 0);

    EXPECT_EQ(node.set_bootstrap("10.0.0.1", 4000), SUCCESS);
    EXPECT_EQ(node.set_bootstrap("100.100.100.1000", 1), INVALID_PARAM);
    // An empty address returns SUCCESS but stores nothing. The port given with it is dropped as
    // well, so 4000 stays and not 1.
    EXPECT_EQ(node.set_bootstrap("", 1), SUCCESS);
    EXPECT_STREQ(node.get_bootstrap_ip(), "10.0.0.1");
    EXPECT_EQ(node.get_bootstrap_port(), 4000);
}

TEST(NodeIdentity, AuthenticationMessageIsReadWithinItsField) {
    TestNode node;
    const std::string full(600, 'a');
    // Of the 600 bytes only the first 512 are kept. The shorter message set next must replace them
    // completely, with no 'a' left behind "token".
    node.set_authen_msg(full.c_str(), 600);
    EXPECT_EQ(node.get_authen_msg(), std::string(512, 'a'));
    node.set_authen_msg("token", 5);
    EXPECT_EQ(node.get_authen_msg(), "token");
}

TEST(NodeIdentity, ServiceTypeByNumberOrName) {
    struct Case {
        const char* name;
        int number;
        int type;
        bool service_node;
    };
    // The number wins over the name: "RtpProxy" with 0 gives the default type and "UCService" with
    // 6 the general one. With -1 the name decides, and with a null name the number stands alone.
    const Case cases[] = {
        {"MediaTraverser", 7, SERVICE_MEDIA_TRAVERSER, true},
        {"RtpProxy", 0, SERVICE_DEFAULT, false},
        {nullptr, 2, SERVICE_RTP_PROXY, false},
        {nullptr, 1, SERVICE_UCS, true},
        {"SignalTraverser", -1, SERVICE_SIGNAL_TRAVERSER, true},
        {"UCService", 6, SERVICE_GENERAL, false},
    };
    for (const Case& c : cases) {
        TestNode node;
        node.set_service_type(c.name, c.number);
        EXPECT_EQ(node.get_service_type(), c.type) << c.number;
        EXPECT_EQ(node.is_service_node(), c.service_node) << c.number;
    }
    EXPECT_TRUE(Node::is_service_name("UCService"));
    EXPECT_FALSE(Node::is_service_name("GeneralService"));
}

TEST(NodeIdentity, NewSessionNeverRepeatsThePrevious) {
    TestNode node;
    // The clock stands still, so two sessions made from the same time would be equal. The second
    // can differ only because the seconds step from 1700000000 to 1700000001.
    node.set_wall_clock([] { return timeval{1700000000, 250}; });
    const std::string first = node.gen_session("");
    EXPECT_EQ(first.size(), 40u);
    const std::string second = node.gen_session(first);
    EXPECT_NE(second, first);

    // The second session is the one of the next second.
    const std::string identity = std::string("alice@") +
                                 SystemStat::instance()->get_mac_address(0, true) +
                                 ":0:1700000001:250";
    unsigned char digest[32];
    int32_t length = 0;
    // The digest buffer has room for 32 bytes, but only the returned length counts. The 40 hex
    // characters of a session stand for 20 bytes.
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(identity.data()),
                         static_cast<int32_t>(identity.size()), digest, &length, 1);
    EXPECT_EQ(second, comLib::to_hex_string(digest, length));
}

TEST(NodeIdentity, SessionHistoryKeepsTheLastTen) {
    TestNode node;
    // The eleventh entry pushes out the oldest, so s0 is gone while s1 to s10 remain.
    for (int i = 0; i < 11; ++i) node.add_session_history("s" + std::to_string(i));
    EXPECT_FALSE(node.has_session("s0"));
    EXPECT_TRUE(node.has_session("s1"));
    EXPECT_TRUE(node.has_session("s10"));
    node.clear_session_history();
    EXPECT_FALSE(node.has_session("s10"));
}

TEST(NodeIdentity, JoinResultWaitTimesOutAndKeepsTheOutput) {
    TestNode node;
    JoinResult out;
    // 99 is a marker that a wait which times out must leave alone.
    out.code = 99;
    EXPECT_FALSE(node.wait_join_result(10, &out));
    EXPECT_EQ(out.code, 99);
    // The result is posted before anyone waits, so it has to be kept for the next wait.
    node.post_join_result(JoinResult{7, 0, {}});
    EXPECT_TRUE(node.wait_join_result(10, &out));
    EXPECT_EQ(out.transaction_id, 7u);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(JoinResult{}.code, BOOTSTRAP_FAIL);
}

TEST(NodeIdentityLoopback, CandidateListLeavesOutOwnAndBootstrapAddresses) {
    TransportSocket socket;
    TestNode node;
    node.set_bootstrap("127.0.0.1", 5000);
    // The first peer is the node's own address and the second the bootstrap address. The other two
    // share only the port or only the ip with the bootstrap, so both parts must match before a
    // peer is left out.
    const std::list<peerinfo> answer = {peer_at("127.0.0.1", socket.port()),
                                        peer_at("127.0.0.1", 5000), peer_at("127.0.0.2", 5000),
                                        peer_at("127.0.0.1", 5001)};
    EXPECT_EQ(node.set_candidate_sn_list(answer), SUCCESS);
    const std::list<peerinfo> kept = node.get_candidate_sn_list();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_STREQ(kept.front().addresses.entries[0].ip, "127.0.0.2");
    EXPECT_EQ(kept.back().addresses.entries[0].port, 5001);
    node.clear_candidate_sn_list();
    EXPECT_TRUE(node.get_candidate_sn_list().empty());
}

TEST(NodeIdentityLoopback, HashedIdAndPeerInfoFollowTheSocket) {
    TransportSocket socket;
    TestNode node;
    const std::string name(24, 'u');
    ASSERT_EQ(node.set_user_name(name.c_str()), SUCCESS);
    // The name and the socket must be in place before this call, because the text hashed is
    // name@mac:port.
    ASSERT_EQ(node.calc_hashed_id(), SUCCESS);

    const std::string identity = name + "@" + SystemStat::instance()->get_mac_address(0, true) +
                                 ":" + std::to_string(socket.port());
    unsigned char digest[32];
    int32_t length = 0;
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(identity.data()),
                         static_cast<int32_t>(identity.size()), digest, &length, 1);
    int id_length = 0;
    const unsigned char* id = node.get_local_id(&id_length);
    ASSERT_EQ(id_length, 20);
    EXPECT_EQ(std::memcmp(id, digest, 20), 0);

    peerinfo info;
    info.clear();
    ASSERT_EQ(node.get_local_peerinfo(info), SUCCESS);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.id.length, 20);
    EXPECT_EQ(std::memcmp(info.id.data, digest, 20), 0);
    // The name is read by its length, so the check does not rely on a terminating zero.
    EXPECT_EQ(std::string(info.name.text, static_cast<size_t>(info.name.length)), name);
    ASSERT_EQ(info.addresses.count, 1);
    EXPECT_STREQ(info.addresses.entries[0].ip, "127.0.0.1");
    EXPECT_EQ(info.addresses.entries[0].port, socket.port());
    EXPECT_EQ(info.addresses.entries[0].transport, UDP);
    EXPECT_EQ(info.addresses.entries[0].family, 4);
}
