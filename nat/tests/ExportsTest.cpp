// libpellam.so through its exports, against the STUN double: the application reads its socket and
// hands every datagram to ParseStunPacket on a thread of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/pellam.h"
#include "pj/pool.h"
#include "testing/stunserver/StunServerDouble.h"

namespace {

using lumavo::doubles::StunDatagram;
using lumavo::doubles::StunScript;
using Clock = std::chrono::steady_clock;

// The application: one UDP socket on 127.0.0.1 whose datagrams go to ParseStunPacket.
class Application {
public:
    // Port 0 lets the system pick a free port. The reader starts last, when the socket is bound;
    // the lock and lists declared after reader_ already exist, because members are built before
    // the constructor body runs.
    Application() {
        sock_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        reader_ = std::thread([this] { Read(); });
    }
    // The reader is joined first so that nobody is inside recvfrom or ParseStunPacket for this
    // socket when it is removed and closed. The wait is short, as the reader looks at stop_ at
    // least every 20 ms while idle.
    ~Application() {
        stop_ = true;
        reader_.join();
        DelKeepAlivePort(sock_);  // the calling order: before the socket is closed
        close(sock_);
    }
    int fd() const { return sock_; }
    std::vector<int> classes() {
        std::lock_guard<std::mutex> guard(lock_);
        return classes_;
    }
    // The relayed payloads once `count` arrived (or what came within 5 s).
    std::vector<std::vector<uint8_t>> WaitPayloads(size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate is checked under the lock before sleeping, so payloads that came earlier
        // count too. A time-out is not reported, so callers must check the size of what they get.
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return payloads_.size() >= count; });
        return payloads_;
    }

private:
    void Read() {
        while (!stop_) {
            pollfd pfd{sock_, POLLIN, 0};
            // The time-out keeps the thread from blocking in recvfrom with no way to notice stop_.
            if (poll(&pfd, 1, 20) <= 0) continue;
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            // length goes in as the datagram size and is rewritten by the call: for class 3 the
            // first length bytes of buf are the relayed payload, without its STUN wrapping.
            int length = static_cast<int>(n), from_len = sizeof from;
            int klass = ParseStunPacket(sock_, buf, &length, &from, &from_len, 0);
            // Locked only after parsing, so tests reading the lists do not wait on the library.
            std::lock_guard<std::mutex> guard(lock_);
            classes_.push_back(klass);
            if (klass == 3) payloads_.emplace_back(buf, buf + length);
            arrived_.notify_all();
        }
    }
    int sock_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<int> classes_;
    std::vector<std::vector<uint8_t>> payloads_;
};

StunServerAddr Server(const lumavo::doubles::StunServerDouble& d, int i) {
    StunServerAddr s{};
    // snprintf cuts an address that is too long and still terminates it.
    std::snprintf(s.ip, sizeof s.ip, "%s", d.ip(i).c_str());
    s.port = d.port(i);
    return s;
}

class ExportsTest : public ::testing::Test {
protected:
    // Runs after every test, also when an ASSERT ended it early, so library state does not leak
    // into the next one. It may follow a DeInitialize made by the test, or no Initialize at all.
    void TearDown() override { DeInitialize(); }
    lumavo::doubles::StunServerDouble server_;
};

// Pins the answers of a library that is not running: parsing gives class 4 and the server setters
// give -1, while setUserId already succeeds. The next test builds on that by setting its id before
// Initialize.
TEST_F(ExportsTest, BeforeInitialize) {
    char data[20] = {};
    int length = 20;
    sockaddr_in from{};
    int from_len = sizeof from;
    EXPECT_EQ(ParseStunPacket(3, data, &length, &from, &from_len, 0), 4);
    EXPECT_EQ(SetDefaultStunAddr("127.0.0.1", 3478, 0), -1);
    EXPECT_EQ(SetDefaultMediaStun("127.0.0.1", 3478, 0), -1);
    EXPECT_EQ(setUserId("%s"), 0);
}

// Walks one socket through its whole life: default server, two kept servers, candidates, removal,
// shutdown and restart. The calls build on each other, so their order matters.
TEST_F(ExportsTest, KeepAliveCandidatesAndRemoval) {
    std::string long_id(150, 'x');
    setUserId(long_id.c_str());
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Initialize(), 0);  // already running
    EXPECT_EQ(GetNatType(), 9);  // no default server
    EXPECT_EQ(SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0), 0);
    // A second default is refused even with the same address. After the restart below the same
    // call gives 0 again, because DeInitialize forgot the first one.
    EXPECT_EQ(SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0), -1);
    EXPECT_EQ(SetDefaultMediaStun(server_.ip(1).c_str(), server_.port(1), 0), 1);
    Application app;
    EXPECT_EQ(AddKeepAlivePort(-1, nullptr, 0), 0);
    EXPECT_EQ(AddKeepAlivePort(app.fd(), nullptr, 1), 1);  // the default server, port ignored
    EXPECT_EQ(AddKeepAlivePort(app.fd(), nullptr, 1), 0);  // already kept
    const StunServerAddr media = Server(server_, 1);
    EXPECT_EQ(AddMultiKeepAlivePort(app.fd(), &media, 1), 1);

    StunCandidate host{}, srflx{}, relay{};
    EXPECT_EQ(GetCandidates(app.fd(), &host, &srflx, &relay, 0), 1);
    EXPECT_STREQ(relay.type, "relay");
    EXPECT_EQ(relay.port, 5000);
    // Two servers are kept by now, as the result 2 of GetMultiCandidates below confirms, and
    // asking with 2 finds nothing.
    EXPECT_EQ(GetCandidates(app.fd(), &host, &srflx, &relay, 2), 0);

    StunCandidateSet sets[2];
    int count = 2;
    EXPECT_EQ(GetMultiCandidates(app.fd(), sets, &count), 2);
    // Reads the second set as raw bytes to pin the binary layout that callers depend on: the
    // descriptor takes 4 bytes and each candidate 122, so they start at 4, 126 and 248, with the
    // type text 102 bytes into each. Adding, reordering or widening a field breaks these checks.
    const auto* raw = reinterpret_cast<const uint8_t*>(&sets[1]);
    int32_t fd_field;
    // memcpy avoids reading an int32_t through a byte pointer.
    std::memcpy(&fd_field, raw, 4);
    EXPECT_EQ(fd_field, app.fd());
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 4 + 102), "relay");
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 126 + 102), "srflex");
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 248 + 102), "host");

    EXPECT_EQ(SendAllocateRequest(app.fd()), 0);
    // This descriptor was not added, so there is no server to ask and the result is 1, against 0
    // for a kept socket.
    EXPECT_EQ(SendAllocateRequest(app.fd() + 1000), 1);
    const StunServerAddr stranger = Server(server_, 3);
    // Server 3 was not kept on this socket; removing it reports 1 and leaves the two kept servers
    // alone.
    EXPECT_EQ(DelMultiKeepAlivePort(app.fd(), &stranger), 1);
    server_.wait_idle();
    for (const StunDatagram& d : server_.datagrams()) {
        if (!d.inbound || d.type != STUN_ALLOCATE_REQUEST) continue;
        // The user id comes first after the 20-byte header: 4 bytes of attribute header, then the
        // text, so 123 bytes at least. Bytes 22 and 23 hold the attribute length, and the 150
        // characters set above show up as 99.
        ASSERT_GE(d.bytes.size(), 20u + 4 + 99);
        EXPECT_EQ(d.bytes[23], 99);  // USERID keeps the first 99 characters
    }
    for (int klass : app.classes()) EXPECT_EQ(klass, 1);

    EXPECT_EQ(DelKeepAlivePort(app.fd()), 0);
    EXPECT_EQ(GetCandidates(app.fd(), &host, &srflx, &relay, 0), 0);

    // Shutdown is timed while the application's reader is still running and two servers were in
    // use until just before.
    const auto before = Clock::now();
    DeInitialize();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1500));
    ASSERT_EQ(Initialize(), 0);  // empty again: no default server, no sockets
    EXPECT_EQ(GetNatType(), 9);
    EXPECT_EQ(SendAllocateRequest(app.fd()), 1);
    EXPECT_EQ(SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0), 0);
}

// Feeds Data indications through the reader and checks that payloads come out unchanged, then
// checks the wrapping in the other direction.
TEST_F(ExportsTest, ParseStunPacketClassifiesAndRelaysData) {
    ASSERT_EQ(Initialize(), 0);
    SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0);
    Application app;
    ASSERT_EQ(AddKeepAlivePort(app.fd(), nullptr, 0), 1);
    sockaddr_in to{};
    socklen_t len = sizeof to;
    getsockname(app.fd(), reinterpret_cast<sockaddr*>(&to), &len);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(7078);
    inet_pton(AF_INET, "203.0.113.5", &peer.sin_addr);
    // Each payload is filled with the low byte of its own size: 160 stays 160, while 1200 is 4 *
    // 256 + 176 and gives 176. Mixed-up or cut payloads would thus differ.
    for (size_t size : {160u, 1200u})
        server_.send_data_indication(0, to, peer, std::vector<uint8_t>(size, static_cast<uint8_t>(size)));
    server_.send_data_indication(2, to, peer, {1, 2, 3});  // not a kept server
    std::vector<std::vector<uint8_t>> payloads = app.WaitPayloads(2);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], std::vector<uint8_t>(160, 160));
    EXPECT_EQ(payloads[1], std::vector<uint8_t>(1200, 1200 & 0xFF));

    char out[1500];
    int length = 2;
    // length is the size of the data going in and of the whole message coming out. For "hi",
    // REMOTE-ADDRESS takes 4 + 8 bytes and DATA 4 + 2, padded to 8, so 2 becomes 40.
    CreateSendIndication(app.fd(), out, "hi", &length);
    EXPECT_EQ(length, 20 + 12 + 8);  // header, REMOTE-ADDRESS, DATA padded
    EXPECT_EQ(static_cast<uint8_t>(out[17]), 0x14);

    std::vector<char> big(1600, 0);
    int big_len = static_cast<int>(big.size());
    sockaddr_in from = server_.address(0);
    int from_len = sizeof from;
    // Called directly instead of through the reader, so the source can be set by hand to the kept
    // server. The 1600 zero bytes are class 0 even from that address.
    EXPECT_EQ(ParseStunPacket(app.fd(), big.data(), &big_len, &from, &from_len, 0), 0);
}

TEST_F(ExportsTest, ApplicationDataBothWaysThroughTheRelay) {
    StunScript relay;
    relay.relay = true;
    // Set before the keep-alive is added, so the first allocation already gets a working relay.
    server_.set_script(relay);
    ASSERT_EQ(Initialize(), 0);
    SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0);
    Application app;
    ASSERT_EQ(AddKeepAlivePort(app.fd(), nullptr, 0), 1);
    StunCandidate host{}, srflx{}, relayed{};
    ASSERT_EQ(GetCandidates(app.fd(), &host, &srflx, &relayed, 0), 1);

    // Not bound explicitly: the first sendto gives it a port, and that is the address the answer
    // must come back to.
    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in relay_addr{};
    relay_addr.sin_family = AF_INET;
    relay_addr.sin_port = htons(relayed.port);
    inet_pton(AF_INET, relayed.ip, &relay_addr.sin_addr);
    for (size_t size : {160u, 1200u}) {
        std::vector<uint8_t> payload(size, static_cast<uint8_t>(size));
        sendto(peer, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&relay_addr),
               sizeof relay_addr);
    }
    std::vector<std::vector<uint8_t>> payloads = app.WaitPayloads(2);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], std::vector<uint8_t>(160, 160));
    EXPECT_EQ(payloads[1], std::vector<uint8_t>(1200, 1200 & 0xFF));

    // The peer learnt from the Data indications gets the application's answer through the relay.
    char out[1500];
    int length = 5;
    CreateSendIndication(app.fd(), out, "hello", &length);
    sockaddr_in server = server_.address(0);
    // CreateSendIndication only builds the message; the application sends it to the server from
    // its own kept socket.
    sendto(app.fd(), out, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&server),
           sizeof server);
    pollfd pfd{peer, POLLIN, 0};
    // Waiting with a limit makes a lost answer fail the test instead of blocking in recvfrom.
    ASSERT_EQ(poll(&pfd, 1, 5000), 1);
    // Zeroed so that the 5 received bytes form a terminated string for the comparison.
    char got[16] = {};
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ASSERT_EQ(recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &from_len), 5);
    EXPECT_STREQ(got, "hello");
    // The source port shows that the answer came out of the relay and not straight from the
    // application socket.
    EXPECT_EQ(ntohs(from.sin_port), relayed.port);
    close(peer);
    for (int klass : app.classes()) EXPECT_TRUE(klass == 1 || klass == 3) << klass;
}

// With nothing to fall back on, a null server cannot be kept, and the calls that depend on one
// must leave their outputs alone.
TEST_F(ExportsTest, NoDefaultServer) {
    ASSERT_EQ(Initialize(), 0);
    Application app;
    EXPECT_EQ(AddKeepAlivePort(app.fd(), nullptr, 3478), 0);
    StunCandidate host, srflx, relay;
    EXPECT_EQ(GetCandidates(app.fd(), &host, &srflx, &relay, 0), 0);
    char out[1500];
    int length = 3;
    CreateSendIndication(app.fd(), out, "abc", &length);
    // With no server there is no wrapping, so the length stays 3.
    EXPECT_EQ(length, 3);
    StunServerAddr many[21] = {};
    int filled = 5;
    EXPECT_EQ(GetRtpMultiCandidates(0, 0, many, 21, nullptr, &filled), 0);
    // A refused call does not touch the count: it still holds the 5 set above.
    EXPECT_EQ(filled, 5);
    EXPECT_EQ(ListenForICE(0, 3, 1), -1);  // no such slot
    EXPECT_EQ(StopListenForICE(0, 3), 1);
    StunCandidate c{};
    // Returns nothing to check; the test passes if the call comes back.
    RunICEConnectivityTest(&c, &c, &c, &c, &c, &c, 1, 100);  // empty slot: refused
}

// Races the exports on one socket while the reader feeds answers in, three times over with a full
// restart. Return values inside the threads are ignored, since they depend on timing; a crash,
// hang or race is what would fail.
TEST_F(ExportsTest, FourThreadsAndRestarts) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(Initialize(), 0);
        SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0);
        Application app;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Each thread has its own server, so they compete for the socket's list and not
                // for the same entry.
                const StunServerAddr s = Server(server_, t);
                for (int i = 0; i < 20; ++i) {
                    AddMultiKeepAlivePort(app.fd(), &s, 1);
                    SendAllocateRequest(app.fd());
                    StunCandidateSet set[4];
                    int count = 0;
                    GetMultiCandidates(app.fd(), set, &count);
                    // Removes the server at i = 4, 9, 14 and 19, so it is added again three times
                    // and is gone when the thread ends.
                    if (i % 5 == 4) DelMultiKeepAlivePort(app.fd(), &s);
                }
            });
        }
        for (auto& th : threads) th.join();
        DelKeepAlivePort(app.fd());
        // app is destroyed after this, so its destructor calls DelKeepAlivePort on a library that
        // is already stopped.
        DeInitialize();
    }
}

}  // namespace
