// The per-server client and its STUN glue against the double, on a manual clock.
#include <cstring>
#include <string>
#include <vector>

#include "ClientFixture.h"
#include "Ipv4.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/stun/nat_client.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

using lumavo::doubles::StunDatagram;
using lumavo::doubles::StunScript;

// Decodes recorded bytes for inspection.
class Decoded {
public:
    // The decoder's verdict is kept in status instead of failing here, so a test can assert on it
    // before reading msg. The decoded message lives in this object's pool, so pointers from Find
    // must not outlive the object, while the byte vector may be a temporary.
    explicit Decoded(const std::vector<uint8_t>& bytes) {
        pj_caching_pool_init(&cp_, 0);
        pool_ = pj_pool_create(cp_.factory, "decoded", 2048, 2048);
        status = stun_msg_decode(pool_, bytes.data(), bytes.size(), STUN_IS_DATAGRAM, &msg, nullptr,
                                 nullptr);
    }
    // The pool goes back to its factory before the factory itself is destroyed.
    ~Decoded() {
        pj_pool_release(pool_);
        pj_caching_pool_destroy(&cp_);
    }
    const stun_attr_hdr* Find(int type) const { return stun_msg_find_attr(msg, type, 0); }
    std::string Text(int type) const {
        auto* a = reinterpret_cast<const stun_string_attr*>(Find(type));
        return a ? std::string(a->value.ptr, static_cast<size_t>(a->value.slen)) : "<none>";
    }
    unsigned Number(int type) const {
        auto* a = reinterpret_cast<const stun_uint_attr*>(Find(type));
        // An absent attribute reads as all ones, which can't be confused with the small values the
        // tests expect.
        return a ? a->value : 0xFFFFFFFFu;
    }
    pj_status_t status;
    stun_message* msg = nullptr;

private:
    pj_caching_pool cp_{};
    pj_pool_t* pool_ = nullptr;
};

class NatClientTest : public ClientFixture {
protected:
    // The base class is constructed before clock_, so its constructor may keep this pointer but
    // must not use the clock yet.
    NatClientTest() : ClientFixture(&clock_) {}

    // Runs the keep-alive thread's steps every 50 ms for `msec`, letting the double answer; the
    // clock times (from `origin`) at which Allocates reached the double.
    std::vector<long long> KeepAliveFor(stimanager& client, long long msec, long long origin) {
        std::vector<long long> sends;
        // Starting from the present count leaves out Allocates that reached the double before this
        // call.
        size_t seen = server_.received(STUN_ALLOCATE_REQUEST);
        // The end is inclusive: 90000 ms gives 1801 steps, the last at exactly 90000, so an
        // Allocate due at that moment is still seen.
        for (long long t = 0; t <= msec; t += 50) {
            client.OnTimer();
            Exchange();
            size_t now_seen = server_.received(STUN_ALLOCATE_REQUEST);
            // If several Allocates arrive in one step, each adds an entry with the same time. The
            // clock moves only after the exchange, so the time is that of the step which sent
            // them.
            for (; seen < now_seen; ++seen) sends.push_back(clock_.now_ms() - origin);
            clock_.advance(50);
        }
        return sends;
    }

    ManualClock clock_;
};

TEST_F(NatClientTest, AllocateCarriesUserIdBandwidthAndLifetimeWithoutFingerprint) {
    for (const char* id : {"", "user-17"}) {
        SCOPED_TRACE(id);
        // The user id is set outside any client, so it is put in place before the client that
        // should send it is made.
        pellam::set_user_id(id);
        server_.clear_record();
        auto client = NewClient();
        client->SendAllocate(sock_, true);
        // The double receives on its own, so its record is read only once it has dealt with the
        // datagram.
        server_.wait_idle();
        std::vector<StunDatagram> sent = Inbound(STUN_ALLOCATE_REQUEST);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].magic, STUN_MAGIC);
        Decoded d(sent[0].bytes);
        ASSERT_EQ(d.status, PJ_SUCCESS);
        EXPECT_EQ(d.Text(STUN_ATTR_USERID), id);
        EXPECT_EQ(d.Number(STUN_ATTR_BANDWIDTH), 64u);
        EXPECT_EQ(d.Number(STUN_ATTR_LIFETIME), 600u);
        EXPECT_EQ(d.Find(STUN_ATTR_FINGERPRINT), nullptr);
        // User id, bandwidth and lifetime make three, so this count rules out any further
        // attribute.
        EXPECT_EQ(d.msg->attr_count, 3u);
        clients_.clear();
    }
}

TEST_F(NatClientTest, SilentServerGetsAnAllocateEvery30sAndEachTimesOutAt26100ms) {
    StunScript silent;
    silent.silent = true;
    server_.set_script(silent);
    auto client = NewClient();
    const long long origin = clock_.now_ms();
    std::vector<long long> sends = KeepAliveFor(*client, 90000, origin);
    std::vector<long long> firsts;
    for (long long t : sends)
        if (t % 30000 == 0) firsts.push_back(t);
    EXPECT_EQ(firsts, (std::vector<long long>{0, 30000, 60000, 90000}));
    // Three Allocates run to their end with nine sends each, and the fourth has just sent its
    // first at 90000 ms: 28 in all.
    EXPECT_EQ(sends.size(), 9u * 3 + 1);
    std::vector<long long> failures;
    for (const KeepAliveReport& r : KeepAliveLog::get().reports()) {
        EXPECT_EQ(r.reason, 2);
        EXPECT_EQ(r.ip, "127.0.0.1");
        EXPECT_EQ(r.port, server_.port(0));
        failures.push_back(r.at - origin);
    }
    // Each failure comes 26100 ms after its Allocate began: 0, 30000 and 60000 give these three.
    // The fourth would fail at 116100 ms, after the run is over.
    EXPECT_EQ(failures, (std::vector<long long>{26100, 56100, 86100}));
}

TEST_F(NatClientTest, AllocateAnswersSetTheAddressesAndReportFailures) {
    struct Case {
        const char* name;
        StunScript script;
        // How many Allocates are sent, one after another, each with its own exchange. The results
        // list has one entry per datagram read, so it can be longer than this count.
        int answers;
        std::vector<int> results;
        std::vector<int> reasons;
        std::string relay;
    };
    StunScript ok;
    StunScript refused;
    refused.allocate_error = 486;
    StunScript moving;
    // The relayed port changes once, from 5000 to 5002, and then stays. Three successes therefore
    // give a single report with reason 1: neither the first address nor a repeated one counts as a
    // move.
    moving.relay_ports = {5000, 5002, 5002};
    StunScript no_lifetime;
    // The answer is still classed as an Allocate success (1), but without a lifetime neither
    // address is taken from it and nothing is reported.
    no_lifetime.lifetime = false;
    StunScript doubled;
    // The first copy completes the Allocate. The second is classed 0, and the addresses stay as
    // they were.
    doubled.copies = 2;
    const Case cases[] = {
        {"success", ok, 1, {1}, {}, "127.0.0.1:5000"},
        {"error answer", refused, 1, {4}, {0}, "0.0.0.0:0"},
        {"relayed port moves", moving, 3, {1, 1, 1}, {1}, "127.0.0.1:5002"},
        {"no LIFETIME", no_lifetime, 1, {1}, {}, "0.0.0.0:0"},
        {"duplicate answer", doubled, 1, {1, 0}, {}, "127.0.0.1:5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all clients, so reports of the previous case have to go first.
        KeepAliveLog::get().clear();
        server_.set_script(c.script);
        auto client = NewClient();
        std::vector<int> results;
        for (int i = 0; i < c.answers; ++i) {
            client->SendAllocate(sock_, true);
            for (int r : Exchange()) results.push_back(r);
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(KeepAliveLog::get().reasons(), c.reasons);
        EXPECT_EQ(client->GetRelayAddr() + ":" + std::to_string(client->GetRelayPort()), c.relay);
        // The relayed and the mapped address are expected to be set together or not at all, so the
        // relay column decides for both.
        const bool mapped = c.relay != "0.0.0.0:0";
        EXPECT_EQ(client->GetSrflexAddr(), mapped ? "127.0.0.1" : "0.0.0.0");
        if (mapped) {
            sockaddr_in local{};
            pellam_socket_local_address(sock_, &local);
            // Nothing translates addresses on loopback, so the mapped port must equal the socket's
            // own local port.
            EXPECT_EQ(client->GetSrflexPort(), ntohs(local.sin_port));
        }
        clients_.clear();
    }
}

TEST_F(NatClientTest, BindingRequestsAreAnsweredWithXorMappedOnlyForTheDialectMagic) {
    auto client = NewClient();
    sockaddr_in app{};
    pellam_socket_local_address(sock_, &app);
    // Only the port of the local address is needed; the double sends to that port on loopback.
    app.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (pj_uint32_t magic : {STUN_MAGIC, 0x2112A442u}) {
        SCOPED_TRACE(magic);
        server_.clear_record();
        // A bare 20-byte request in the dialect's order: magic, 12-byte transaction id, then type
        // 0x0001 and length 0. The last id byte comes from the magic (0x42 for 0x2112A442), so the
        // second request isn't a repeat of the first one's id.
        std::vector<uint8_t> request = {
            static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16),
            static_cast<uint8_t>(magic >> 8),  static_cast<uint8_t>(magic),
            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, static_cast<uint8_t>(magic & 0x7F),
            0x00, 0x01, 0x00, 0x00};
        server_.send_raw(0, app, request);
        EXPECT_EQ(Exchange(), std::vector<int>{2});
        server_.wait_idle();
        std::vector<StunDatagram> answers = Inbound(STUN_BINDING_RESPONSE);
        ASSERT_EQ(answers.size(), 1u);
        Decoded d(answers[0].bytes);
        auto* mapped = reinterpret_cast<const stun_sockaddr_attr*>(d.Find(STUN_ATTR_MAPPED_ADDR));
        ASSERT_NE(mapped, nullptr);
        // The request came from the double's socket 0, so that socket's port is what the answer
        // must map.
        EXPECT_EQ(ntohs(mapped->sockaddr.ipv4.sin_port), server_.port(0));
        EXPECT_EQ(d.Find(STUN_ATTR_XOR_MAPPED_ADDR) != nullptr, magic == STUN_MAGIC);
    }
}

TEST_F(NatClientTest, RefusedSetUpIsNeverUsed) {
    stimanager bad_socket;
    bad_socket.SetServer("127.0.0.1", server_.port(0), 0, "127.0.0.1");
    EXPECT_EQ(bad_socket.Start(-1, nullptr, 3478, 0), PJ_EINVAL);
    // Start has failed, so these calls have to do nothing; the empty record at the end of the test
    // proves it for both clients.
    bad_socket.OnTimer();
    bad_socket.SendAllocate(-1, true);
    stimanager long_host;
    EXPECT_EQ(long_host.SetServer("stun.example.com", 3478, 0, "127.0.0.1"), 0);  // 16 characters
    // The name is too long to be kept, and SetServer's return value of 0 doesn't show that. It
    // shows in the empty server address and in Start failing afterwards.
    EXPECT_EQ(long_host.GetServerIp(), "");
    EXPECT_NE(long_host.Start(sock_, nullptr, 3478, 0), PJ_SUCCESS);
    server_.wait_idle();
    EXPECT_TRUE(server_.datagrams().empty());
}

TEST_F(NatClientTest, DetachedClientNeverUsesTheSocketAgain) {
    auto client = NewClient();
    client->SendAllocate(sock_, true);
    client->DetachSocket();
    EXPECT_EQ(Exchange(), std::vector<int>{1});  // an answer still in flight is processed
    server_.clear_record();
    // The valid socket is passed in again on purpose: a detached client must not send even then.
    client->SendAllocate(sock_, true);
    client->OnTimer();
    // 40 s is more than the 30 s between Allocates, so an attached client would be due to send on
    // the next timer call.
    clock_.advance(40000);
    client->OnTimer();
    server_.wait_idle();
    EXPECT_TRUE(server_.datagrams().empty());
    EXPECT_EQ(client->client()->sock.load(), -1);
}

TEST_F(NatClientTest, DefaultServerClientWithoutSocketSendsNothing) {
    stimanager def;
    def.SetServer(server_.ip(0).c_str(), server_.port(0), 0, "127.0.0.1");
    ASSERT_EQ(def.StartWithoutSocket(server_.port(0), 0), PJ_SUCCESS);
    // An attached client sends its first Allocate on its first timer call, so the silence here is
    // due to the missing socket and not to timing.
    def.OnTimer();
    def.SendAllocate(-1, true);
    server_.wait_idle();
    EXPECT_TRUE(server_.datagrams().empty());
}

class DecodePacketTest : public NatClientTest {
protected:
    // Builds a Data indication with the library's own encoder. Leaving out REMOTE-ADDRESS gives a
    // message that carries data but doesn't say which peer sent it. The bytes are written to a
    // separate vector, so the pool can be released before returning.
    std::vector<uint8_t> Indication(const std::vector<uint8_t>& data, bool remote) {
        pj_caching_pool cp;
        pj_caching_pool_init(&cp, 0);
        pj_pool_t* pool = pj_pool_create(cp.factory, "ind", 4096, 4096);
        stun_message* msg = nullptr;
        stun_msg_create(pool, STUN_DATA_INDICATION, STUN_MAGIC, nullptr, &msg);
        sockaddr_in peer = Ipv4("203.0.113.5", 7078);
        if (remote)
            stun_msg_add_sockaddr_attr(pool, msg, STUN_ATTR_REMOTE_ADDR, PJ_TRUE, &peer,
                                       sizeof peer);
        stun_msg_add_binary_attr(pool, msg, STUN_ATTR_DATA, data.data(),
                                 static_cast<unsigned>(data.size()));
        std::vector<uint8_t> out(2048);
        pj_size_t len = 0;
        stun_msg_encode(msg, out.data(), out.size(), 0, nullptr, &len);
        // The encoder reports the real length, and the vector is cut to it so that no trailing
        // zeros are sent as part of the datagram.
        out.resize(len);
        pj_pool_release(pool);
        pj_caching_pool_destroy(&cp);
        return out;
    }
    // A header alone, with length 0 and the type in bytes 16 and 17, high byte first. The id 1 to
    // 12 belongs to no request the client sent, so these rows show that classing depends on the
    // type and not on a matching transaction.
    std::vector<uint8_t> Header(uint16_t type) {
        return {0x83, 0x48, 0xb4, 0x49, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 0};
    }
};

TEST_F(DecodePacketTest, ClassifiesDatagramsAndLearnsThePeer) {
    auto client = NewClient();
    nat_client* rec = client->client();
    std::vector<uint8_t> payload(160, 0x5A);
    std::vector<uint8_t> rtp(172, 0x80);
    std::vector<uint8_t> bad_length = Header(STUN_ALLOCATE_RESPONSE);
    // The length field still says 0 while one byte now follows the header. That mismatch alone
    // turns class 1 into class 0, since the same header without the byte is in the table as a
    // success.
    bad_length.push_back(0);
    struct Row {
        const char* name;
        std::vector<uint8_t> datagram;
        int klass;
        // Zero means that the length and the data are not checked for the row.
        size_t data_len;
        bool peer;
    };
    // Class 0 doesn't mean the buffer is untouched: an indication without REMOTE-ADDRESS is
    // classed 0, yet its 160 bytes of data are unpacked. It just teaches the client no peer.
    const Row rows[] = {
        {"RTP", rtp, 0, 0, false},
        {"Data indication without REMOTE-ADDRESS", Indication(payload, false), 0, 160, false},
        {"Data indication", Indication(payload, true), 3, 160, true},
        {"Allocate success", Header(STUN_ALLOCATE_RESPONSE), 1, 0, false},
        {"Binding success", Header(STUN_BINDING_RESPONSE), 2, 0, false},
        {"Binding request", Header(STUN_BINDING_REQUEST), 2, 0, false},
        {"Allocate error", Header(STUN_ALLOCATE_ERROR_RESPONSE), 4, 0, false},
        {"Set Active Destination success", Header(0x0106), 0, 0, false},
        {"length beyond the datagram", bad_length, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one client, so a peer learnt from an earlier row would otherwise pass for
        // one learnt from this row.
        std::memset(&rec->peer_addr, 0, sizeof rec->peer_addr);
        std::vector<uint8_t> buf = row.datagram;
        pj_size_t len = buf.size();
        // Input and output are the same buffer, so the data ends up at its front, over the header.
        // len goes in as the room available and comes back as the length of the data.
        EXPECT_EQ(client_decode_packet(rec, buf.data(), buf.size(), buf.data(), &len), row.klass);
        if (row.data_len != 0) {
            EXPECT_EQ(len, row.data_len);
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 160), payload);
        }
        EXPECT_EQ(client_peer_addr(rec).sin_port != 0, row.peer);
    }
    // DATA larger than the room given is not copied.
    std::vector<uint8_t> big = Indication(std::vector<uint8_t>(1200, 1), true);
    std::vector<uint8_t> small(100);
    pj_size_t room = small.size();
    EXPECT_EQ(client_decode_packet(rec, big.data(), big.size(), small.data(), &room), 0);
}

TEST_F(DecodePacketTest, SendIndicationGoesToThePeerLearntFromDataIndications) {
    auto client = NewClient();
    char out[1500];
    int length = 0;
    EXPECT_EQ(client->BuildSendIndication(out, "", &length), PJ_EINVAL);  // no peer yet

    std::vector<uint8_t> ind = Indication({1, 2, 3}, true);
    sockaddr_in app{};
    pellam_socket_local_address(sock_, &app);
    app.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server_.send_raw(0, app, ind);
    EXPECT_EQ(Exchange(), std::vector<int>{3});

    length = 0;
    ASSERT_EQ(client->BuildSendIndication(out, "", &length), PJ_SUCCESS);
    // The peer's address must come back from the indication received above, so the built message
    // is decoded instead of compared byte by byte.
    Decoded d(std::vector<uint8_t>(out, out + length));
    ASSERT_EQ(d.status, PJ_SUCCESS);
    EXPECT_EQ(d.msg->hdr.type, STUN_SEND_INDICATION);
    // REMOTE-ADDRESS and DATA: the data attribute is present even when it carries zero bytes.
    EXPECT_EQ(d.msg->attr_count, 2u);
    auto* remote = reinterpret_cast<const stun_sockaddr_attr*>(d.Find(STUN_ATTR_REMOTE_ADDR));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(ntohs(remote->sockaddr.ipv4.sin_port), 7078);
    auto* data = reinterpret_cast<const stun_binary_attr*>(d.Find(STUN_ATTR_DATA));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->length, 0u);

    // An indication whose DATA would not fit the record's buffer is not kept.
    server_.send_raw(0, app, Indication(std::vector<uint8_t>(1500, 7), true));
    Exchange();
    // Still the three bytes of the first indication, so the large one has not replaced them.
    EXPECT_EQ(client->client()->ind_len, 3u);
}

}  // namespace
