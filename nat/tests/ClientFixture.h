// Per-server clients against the STUN double: an application socket on 127.0.0.1 that the test
// reads itself (handing every datagram to ProcessStunPacket), the keep-alive failure reports, and
// pellam's clock.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PellamClocks.h"
#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/stun/pellam_os.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/stimanager.h"
#include "pj/init.h"
#include "testing/stunserver/StunServerDouble.h"

// Gives tests real clients that talk to a local STUN double, plus a locked log of their keep-alive
// failures. A test makes clients with NewClient, lets them send, then calls Exchange, which
// empties the shared socket and feeds each datagram to the matching client on the calling thread.
// Failure reports take another path, through a plain function callback into the log. A test that
// reads the socket itself competes with Exchange for the same datagrams.
struct KeepAliveReport {
    std::string ip;
    int port;
    int reason;
    long long at;
};

// The process-wide keep-alive callback records here.
class KeepAliveLog {
public:
    static KeepAliveLog& get() {
        static KeepAliveLog log;
        return log;
    }
    static void Callback(const char* ip, int port, int reason) {
        KeepAliveLog& log = get();
        std::lock_guard<std::mutex> guard(log.lock_);
        log.reports_.push_back({ip, port, reason, pellam::clock().now_ms()});
    }
    std::vector<KeepAliveReport> reports() {
        // Copies under the lock, so a caller can walk the result while the callback goes on
        // appending.
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }
    std::vector<int> reasons() {
        std::vector<int> r;
        // Takes no lock here because reports() does; std::mutex is not recursive, so locking twice
        // would deadlock.
        for (const KeepAliveReport& k : reports()) r.push_back(k.reason);
        return r;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.clear();
    }

private:
    std::mutex lock_;
    std::vector<KeepAliveReport> reports_;
};

class ClientFixture : public ::testing::Test {
protected:
    explicit ClientFixture(pellam::Clock* clock) : clock_scope_(clock) {}

    void SetUp() override {
        pj_init();
        ASSERT_EQ(errno_init(), PJ_SUCCESS);
        // The log outlives each test, so old reports are dropped before the callback is
        // registered.
        KeepAliveLog::get().clear();
        pellam::set_callbacks(nullptr, &KeepAliveLog::Callback);
        pellam::set_user_id("");
        sock_ = pellam_socket_open(0);
        ASSERT_GE(sock_, 0);
    }
    void TearDown() override {
        clients_.clear();
        pellam_socket_close(sock_);
        pellam::set_callbacks(nullptr, nullptr);
        pj_shutdown();
    }

    // A client of double socket `server` kept on the application socket.
    std::shared_ptr<stimanager> NewClient(int server = 0) {
        auto c = std::make_shared<stimanager>();
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
        EXPECT_EQ(c->SetServer(server_.ip(server).c_str(), server_.port(server), 0, "127.0.0.1"), 1);
        EXPECT_EQ(c->Start(sock_, nullptr, server_.port(server), 0), PJ_SUCCESS);
        clients_.push_back(c);
        return c;
    }

    // Lets the double answer, then hands every datagram on the application socket to the client
    // whose server sent it; the results in order.
    std::vector<int> Exchange() {
        server_.wait_idle();
        std::vector<int> results;
        for (;;) {
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(sock_, buf, sizeof buf, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
            // MSG_DONTWAIT makes an empty queue return -1, which ends the loop; hence wait_idle
            // first, or late answers would be missed.
            if (n < 0) break;
            for (auto& c : clients_) {
                // Matching is by source port alone: with two clients of one server the first added
                // gets the datagram, and a datagram from an unmatched port yields no result.
                if (c->GetServerPort() == ntohs(from.sin_port)) {
                    results.push_back(c->ProcessStunPacket(buf, static_cast<int>(n), &from,
                                                           sizeof from, sock_, 0));
                    break;
                }
            }
        }
        return results;
    }

    std::vector<lumavo::doubles::StunDatagram> Inbound(uint16_t type) {
        std::vector<lumavo::doubles::StunDatagram> out;
        for (auto& d : server_.datagrams())
            if (d.inbound && d.type == type) out.push_back(d);
        return out;
    }

    ClockScope clock_scope_;
    lumavo::doubles::StunServerDouble server_;
    int sock_ = -1;
    std::vector<std::shared_ptr<stimanager>> clients_;
};
