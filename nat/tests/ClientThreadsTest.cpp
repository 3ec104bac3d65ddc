// One client driven from several threads at once, and detections started together (run under
// TSan too).
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "nat/p2p/stun/pellam_adapters.h"
#include "nat/p2p/stun/stun_candidates.h"

namespace {

using lumavo::doubles::StunScript;

// Stresses one client with two polling threads while the test thread sends and feeds it answers,
// and runs three NAT detections at the same moment. The tests check final state, such as answers
// counted, relay address and detection results, while the overlap of the threads is what exercises
// the locking. Every thread captures locals by reference, so it is joined before those locals are
// read or go away.
class ClientThreadsTest : public ClientFixture {
protected:
    ClientThreadsTest() : ClientFixture(&clock_) {}
    void TearDown() override {
        // Clears the adapter source even when an ASSERT ended the test early, so the next test
        // does not inherit it.
        pellam::set_adapter_source(nullptr);
        ClientFixture::TearDown();
    }
    FastClock clock_{50};
};

TEST_F(ClientThreadsTest, TwoPollersAndAFeederShareOneClient) {
    StunScript script;
    script.answer_transmission = 2;  // answers race with retransmissions on the pollers
    script.copies = 2;
    script.relay_ports = {5000, 5002, 5000, 5002};
    server_.set_script(script);
    auto client = NewClient(0);
    std::atomic<bool> stop{false};
    std::thread keep_alive([&] {
        while (!stop) {
            client->OnTimer();
            std::this_thread::yield();
        }
    });
    std::thread gatherer([&] {
        while (!stop) {
            client->PollTimers();
            (void)client->GetRelayAddr();
            (void)client->GetSrflexPort();
            std::this_thread::yield();
        }
    });
    int answered = 0;
    // Stops after 20 good answers or 40 rounds, so lost or late answers cannot make the test run
    // forever.
    for (int round = 0; round < 40 && answered < 20; ++round) {
        client->SendAllocate(sock_, true);
        pollfd pfd{sock_, POLLIN, 0};
        // A round ends after 50 ms without a datagram; one round may therefore add several
        // answers.
        while (poll(&pfd, 1, 50) > 0) {
            uint8_t buf[1500];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) break;
            if (client->ProcessStunPacket(buf, static_cast<int>(n), &from, sizeof from, sock_, 0) ==
                stimanager::kAllocateOk)
                ++answered;
        }
    }
    stop = true;
    keep_alive.join();
    gatherer.join();
    EXPECT_GE(answered, 20);
    EXPECT_EQ(client->GetRelayAddr(), "127.0.0.1");
    // Read after both pollers are joined, so nothing else is changing the session.
    EXPECT_LE(stun_session_pending_count(client->client()->sess), 2u);
}

TEST_F(ClientThreadsTest, ConcurrentDetectionsRunOneAfterTheOther) {
    pellam::set_adapter_source([] { return std::vector<std::string>{"10.1.1.1", "127.0.0.1"}; });
    stimanager a, b;
    for (stimanager* c : {&a, &b}) {
        c->SetServer(server_.ip(0).c_str(), server_.port(0), 0, "127.0.0.1");
        ASSERT_EQ(c->StartWithoutSocket(server_.port(0), 0), PJ_SUCCESS);
    }
    int result_a = 0, result_b = 0, result_a2 = 0;
    std::thread ta([&] { result_a = pellam::GetNatType(&a); });
    std::thread tb([&] { result_b = pellam::GetNatType(&b); });
    // Runs on the same client as ta, so the detections overlap both on one client and across two.
    std::thread ta2([&] { result_a2 = pellam::GetNatType(&a); });
    ta.join();
    tb.join();
    ta2.join();
    EXPECT_EQ(result_a, 2);
    EXPECT_EQ(result_b, 2);
    EXPECT_EQ(result_a2, 2);
    server_.wait_idle();
    EXPECT_GE(server_.received(STUN_BINDING_REQUEST), 9u);  // three detections of three tests
}

}  // namespace
