// Packet-loss simulator: loss, delays, counters, and delayed datagrams around a closing socket.
// Loss only applies to other hosts, so the peer listens on 127.0.0.2.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Globals.h"
#include "NetTestSupport.h"
#include "transport/Transport.h"
#include "transport/VYNSimulator.h"

using namespace VYNFramework;
using nettest::RawUdp;
using Clock = std::chrono::steady_clock;

namespace {

// Sends datagrams through a socket registered with the global transport while the simulator drops
// or delays them, and checks the result at raw receivers and in the simulator's counters. The
// set-up order counts: init finds the simulator disabled when there is no UDP socket, so the
// socket is added first. Tear-down stops the simulator before it is released, and clears the
// sockets last. The simulator is one shared instance, so a test must not leave it behind for the
// next.
class Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = nettest::open_udp("127.0.0.1");
        ASSERT_TRUE(opened);
        // The raw pointer is taken before ownership goes to the transport. It is valid only until
        // clear_sockets.
        socket = opened.get();
        ASSERT_EQ(g_transport.add_socket(opened.release()), SUCCESS);
        simulator = VYNSimulator::instance();
        ASSERT_TRUE(simulator->start(nullptr, 10000));
        ASSERT_EQ(simulator->init(true), SUCCESS);
        ASSERT_TRUE(simulator->is_enabled());
    }
    void TearDown() override {
        // Null when set-up stopped early or when a test has already released the simulator itself.
        if (simulator != nullptr) {
            simulator->stop(5000);
            VYNSimulator::release();
        }
        g_transport.clear_sockets();
    }

    int send_to(const RawUdp& to, const std::string& data, const char* ip) {
        return socket->send(data.data(), static_cast<int>(data.size()), ip, to.port(), false);
    }

    // The queue length drains once the timer thread has sent (or dropped) what was delayed.
    bool queue_drains(int ms = 2000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (simulator->queue_length() != 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return simulator->queue_length() == 0;
    }

    UdpSocket* socket = nullptr;
    VYNSimulator* simulator = nullptr;
    RawUdp remote{"127.0.0.2"};
    RawUdp local{"127.0.0.1"};
};

TEST_F(Simulator, FullLossDropsOnlyDatagramsToOtherHosts) {
    ASSERT_EQ(simulator->set_loss_rate(100), SUCCESS);
    // A lost datagram still returns SUCCESS, so the sender can't tell it from one that left.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(send_to(remote, "lost", "127.0.0.2"), SUCCESS);
    EXPECT_EQ(send_to(local, "kept", "127.0.0.1"), SUCCESS);
    std::string data;
    ASSERT_TRUE(local.receive(data));
    EXPECT_EQ(data, "kept");
    // Waits only 200 ms, since nothing is expected; the datagram to the own host has already
    // arrived by then.
    EXPECT_FALSE(remote.receive(data, 200));
    EXPECT_EQ(simulator->total_count(), 5) << "own datagrams are not counted";
    EXPECT_EQ(simulator->lost_count(), 5);

    ASSERT_EQ(simulator->set_loss_rate(0), SUCCESS);
    EXPECT_EQ(send_to(remote, "through", "127.0.0.2"), SUCCESS);
    ASSERT_TRUE(remote.receive(data));
    EXPECT_EQ(data, "through");
    // The five lost ones and this one make 6 in total, while the lost count stays at 5.
    EXPECT_EQ(simulator->total_count(), 6);
    EXPECT_EQ(simulator->lost_count(), 5);
}

TEST_F(Simulator, DelayedDatagramLeavesLateAndWhole) {
    simulator->set_delays(200, 0);
    const std::string big(1500, 'x');
    const auto sent = Clock::now();
    EXPECT_EQ(send_to(remote, big, "127.0.0.2"), SUCCESS);
    EXPECT_EQ(simulator->queue_length(), 1);
    std::string data;
    ASSERT_TRUE(remote.receive(data));
    // 10 ms less than the delay that was set, to leave room for timer rounding.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(190));
    EXPECT_EQ(data, big) << "a delayed datagram is not cut";
    EXPECT_TRUE(queue_drains());

    EXPECT_EQ(send_to(local, "own", "127.0.0.1"), SUCCESS);
    EXPECT_EQ(simulator->queue_length(), 1) << "own datagrams are delayed too";
    ASSERT_TRUE(local.receive(data));
    EXPECT_EQ(data, "own");
    // Still 1: a delay applies to the own host too, but its datagram is not counted.
    EXPECT_EQ(simulator->total_count(), 1);
}

TEST_F(Simulator, ClosingTheSocketDropsItsDelayedDatagrams) {
    simulator->set_delays(300, 0);
    EXPECT_EQ(send_to(remote, "late", "127.0.0.2"), SUCCESS);
    EXPECT_EQ(send_to(remote, "later", "127.0.0.2"), SUCCESS);
    EXPECT_EQ(simulator->queue_length(), 2);
    g_transport.clear_sockets();
    // Already 0 right after the call, long before the 300 ms are over, so the entries were removed
    // and not sent.
    EXPECT_EQ(simulator->queue_length(), 0);
    std::string data;
    // Listens for twice the delay, so a datagram that had stayed queued would show up.
    EXPECT_FALSE(remote.receive(data, 600));
}

TEST_F(Simulator, DeletionFreesWhatIsStillDelayed) {
    // Ten seconds make sure that the datagram is still queued when the simulator is released.
    simulator->set_delays(10000, 0);
    EXPECT_EQ(send_to(remote, "never", "127.0.0.2"), SUCCESS);
    simulator->stop(5000);
    VYNSimulator::release();  // the leak checker would report a lost record
    simulator = nullptr;
}

// A loss rate outside 0 to 100 is refused and the earlier 40 stays, whereas negative delays are
// accepted and become 0.
TEST_F(Simulator, SettingsKeepTheirRanges) {
    ASSERT_EQ(simulator->set_loss_rate(40), SUCCESS);
    EXPECT_EQ(simulator->set_loss_rate(101), INVALID_PARAM);
    EXPECT_EQ(simulator->set_loss_rate(-1), INVALID_PARAM);
    EXPECT_EQ(simulator->set_second_loss_rate(101), INVALID_PARAM);
    EXPECT_EQ(simulator->loss_rate(), 40);
    simulator->set_delays(-5, -1);
    EXPECT_EQ(simulator->delay(), 0);
    EXPECT_EQ(simulator->second_delay(), 0);
}

// Runs without the fixture, so no socket is registered: init still returns SUCCESS but leaves the
// simulator disabled, and enabled_instance gives null although the instance exists until it is
// released.
TEST(SimulatorInit, WithoutAUdpSocketStaysDisabled) {
    VYNSimulator* simulator = VYNSimulator::instance();
    EXPECT_EQ(simulator->init(true), SUCCESS);
    EXPECT_FALSE(simulator->is_enabled());
    EXPECT_EQ(VYNSimulator::enabled_instance(), nullptr);
    VYNSimulator::release();
    EXPECT_FALSE(VYNSimulator::exists());
}

}  // namespace
