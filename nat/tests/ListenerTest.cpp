// ICE listeners through the exports: two slots of one process test each other on loopback.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "nat/pellam.h"
#include "testing/process/ChildProcess.h"
#include "testing/stunserver/StunServerDouble.h"

namespace {

// Drives the exported ICE listener calls with real UDP sockets and real time. The result callback
// appends to a global list under a mutex and wakes the test, which waits for a number of results
// or a time limit. The fixture empties that list, registers the callback and initializes the
// library before a test body runs. A test opens a listener on a slot first and then starts the
// connectivity test for that slot. The slot index comes back as user_data, which tells the two
// ends apart when both report into the same list.
struct IceResult {
    std::string ip;
    uint16_t port;
    std::string type;
    int user_data;
    int type_code;
};

std::mutex g_lock;
std::condition_variable g_cv;
std::vector<IceResult> g_results;

// Copies both strings into the record, so a result doesn't depend on the caller's buffers after
// the call. The list changes under the same lock that WaitResults checks it with, so a result
// can't slip in unseen between that check and the sleep. Neither string may be null.
void OnIceResult(const char* ip, uint16_t port, const char* type, int user_data, int type_code) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_results.push_back({ip, port, type, user_data, type_code});
    g_cv.notify_all();
}

// Binding with port 0 makes the kernel pick a port, which getsockname then reads back. The socket
// is closed so that the caller can bind the port itself; nothing reserves it from then on.
uint16_t FreePort() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

StunCandidate Cand(const char* ip, uint16_t port, const char* type) {
    StunCandidate c{};
    std::snprintf(c.ip, sizeof c.ip, "%s", ip);
    c.port = port;
    std::snprintf(c.type, sizeof c.type, "%s", type);
    return c;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds. That
// surplus is the same on each call, so compare two counts with each other and don't read one as an
// exact number.
size_t OpenDescriptors() {
    size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            // The list is global and outlives the fixture, so results of an earlier test would
            // otherwise count towards this one.
            g_results.clear();
        }
        RegisterStunCallbacks(&OnIceResult, nullptr);
        ASSERT_EQ(Initialize(), 0);
        SetDefaultStunAddr(server_.ip(0).c_str(), server_.port(0), 0);
        // The ports are chosen but not bound. A test that listens on p1_ alone can therefore use
        // p2_ as a peer that stays silent.
        p1_ = FreePort();
        p2_ = FreePort();
    }
    void TearDown() override { DeInitialize(); }

    // Returns a copy of the list as soon as it holds n results, or whatever is there when the
    // limit passes, so callers must check the size. Asking for one more than expected waits out
    // the whole limit and so shows that nothing further arrives.
    std::vector<IceResult> WaitResults(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(g_lock);
        g_cv.wait_for(lock, limit, [&] { return g_results.size() >= n; });
        return g_results;
    }

    // Slot `index` on `port` tests the peer whose host and srflx are `peer_port`.
    void Test(int index, uint16_t port, uint16_t peer_port, int timeout_ms) {
        StunCandidate lhost = Cand("127.0.0.1", port, "host");
        StunCandidate lsrflx = Cand("127.0.0.1", port, "srflex");
        StunCandidate lrelay = Cand("198.51.100.9", static_cast<uint16_t>(5000 + index), "relay");
        StunCandidate rhost = Cand("127.0.0.1", peer_port, "host");
        StunCandidate rsrflx = Cand("127.0.0.1", peer_port, "srflex");
        StunCandidate rrelay = Cand("198.51.100.8", static_cast<uint16_t>(6000 + index), "relay");
        RunICEConnectivityTest(&lhost, &lsrflx, &lrelay, &rhost, &rsrflx, &rrelay, index,
                               timeout_ms);
    }

    lumavo::doubles::StunServerDouble server_;
    uint16_t p1_ = 0, p2_ = 0;
};

TEST_F(ListenerTest, BothSlotsLearnThePeersHostOnce) {
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    ASSERT_EQ(ListenForICE(p2_, 2, 0), 1);
    // Both listeners are open before either slot starts testing, so the first checks already find
    // a bound port.
    Test(2, p2_, p1_, 3000);
    Test(1, p1_, p2_, 3000);
    std::vector<IceResult> results = WaitResults(2, std::chrono::seconds(5));
    ASSERT_EQ(results.size(), 2u);
    for (const IceResult& r : results) {
        SCOPED_TRACE(r.user_data);
        EXPECT_EQ(r.ip, "127.0.0.1");
        // Each slot must report the other one's port: slot 1 listens on p1_ and learns p2_.
        EXPECT_EQ(r.port, r.user_data == 1 ? p2_ : p1_);
        EXPECT_EQ(r.type, "host");
        EXPECT_EQ(r.type_code, 0);
    }
    Test(1, p1_, p2_, 300);  // a second test in one listening period is refused
    // 600 ms is twice the refused test's time-out, so a result from it, even a late relay one,
    // would show up as a third entry.
    EXPECT_EQ(WaitResults(3, std::chrono::milliseconds(600)).size(), 2u);
}

TEST_F(ListenerTest, PeerToldAWrongAddressLearnsAPeerReflexiveOne) {
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    ASSERT_EQ(ListenForICE(p2_, 2, 0), 1);
    Test(2, p2_, static_cast<uint16_t>(FreePort()), 3000);  // slot 2 has a wrong port of slot 1
    Test(1, p1_, p2_, 3000);
    std::vector<IceResult> results = WaitResults(2, std::chrono::seconds(5));
    ASSERT_EQ(results.size(), 2u);
    for (const IceResult& r : results) {
        if (r.user_data != 2) continue;
        // Slot 2 was never given p1_ as a candidate, so it has to learn this port from the checks
        // slot 1 sends.
        EXPECT_EQ(r.port, p1_);
        EXPECT_EQ(r.type, "srflex");
        EXPECT_EQ(r.type_code, 2);
    }
}

TEST_F(ListenerTest, SilentPeerGivesItsRelayAfterTheTimeOut) {
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    // Taken before the test starts, so the measured span covers the whole 300 ms time-out; the
    // check below allows 10 ms less.
    const auto start = std::chrono::steady_clock::now();
    Test(1, p1_, p2_, 300);
    std::vector<IceResult> results = WaitResults(1, std::chrono::seconds(3));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(results[0].ip, "198.51.100.8");
    EXPECT_EQ(results[0].port, 6001);
    EXPECT_EQ(results[0].type, "relay");
    EXPECT_EQ(results[0].type_code, 3);
    EXPECT_EQ(results[0].user_data, 1);
}

TEST_F(ListenerTest, StopBeforeAResultReportsNothing) {
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    Test(1, p1_, p2_, 300);
    EXPECT_EQ(StopListenForICE(0, 1), 1);
    // Waiting 700 ms goes well past the 300 ms time-out, when the relay result would have come had
    // the listener not been stopped.
    EXPECT_TRUE(WaitResults(1, std::chrono::milliseconds(700)).empty());
}

TEST_F(ListenerTest, ListeningAgainLeaksNoDescriptor) {
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    // Counted after the first listen, so descriptors opened by that call belong to the baseline.
    // Five more listens on the same slot and port must then each release what they replace.
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ListenForICE(p1_, 1, i % 2), 1);
    EXPECT_EQ(OpenDescriptors(), before);
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p2_);
    // The blocker holds p2_ on all local addresses, so the listener can't bind it and must return
    // -1 instead of 1.
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(ListenForICE(p2_, 2, 0), -1);  // the port is taken
    close(blocker);
}

TEST_F(ListenerTest, AgainstTheAgentProgramWithBothSidesControlling) {
    lumavo::doubles::ChildProcess agent(
        {PELLAM_AGENT_PATH, std::to_string(p2_), std::to_string(p1_), "1", "3000"});
    ASSERT_TRUE(agent.Running());
    // Waiting for this line keeps slot 1 from sending checks before the agent reports that it
    // listens.
    ASSERT_FALSE(agent.WaitForPrefix("LISTENING").empty());
    ASSERT_EQ(ListenForICE(p1_, 1, 1), 1);
    Test(1, p1_, p2_, 3000);
    agent.CloseInput();  // the agent's go: it starts its checks too
    std::vector<IceResult> results = WaitResults(1, std::chrono::seconds(5));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].port, p2_);
    EXPECT_EQ(results[0].type, "host");
    const std::string line = agent.WaitForPrefix("RESULT");
    // The agent must name p1_ as its peer, the mirror image of slot 1 reporting p2_.
    EXPECT_EQ(line, "RESULT 127.0.0.1 " + std::to_string(p1_) + " host 1 0");
    EXPECT_EQ(agent.Wait(), 0);
}

TEST_F(ListenerTest, RestartCyclesWithListenersOpen) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(ListenForICE(FreePort(), 1, 1), 1);
        ASSERT_EQ(ListenForICE(FreePort(), 2, 0), 1);
        Test(1, p1_, p2_, 200);
        // Shuts down right after a 200 ms test was started, with two listeners still open and no
        // StopListenForICE first.
        DeInitialize();
        // The last cycle also ends initialized, so TearDown has a running library to shut down.
        ASSERT_EQ(Initialize(), 0);
    }
}

}  // namespace
