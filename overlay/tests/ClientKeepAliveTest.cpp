// A joined client against the super-node double: keep-alives to every candidate, failover when
// super nodes fall silent, the reboot through the bootstrap node, the self-check and leaving.
#include <gtest/gtest.h>

#include <algorithm>

#include "ClientScenarioSupport.h"

namespace clienttest {
namespace {

using KeepAlive = ClientScenario;

constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
constexpr int kBoot = SuperNodeDouble::kBootstrap;

TEST_F(KeepAlive, EveryCandidateIsProbedAfterTheLoginAndKeptAliveOnTheClock) {
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    // The answer of join node 2 makes it a connected candidate.
    EXPECT_TRUE(connected_candidate(kJoin2));

    advance(24);
    EXPECT_EQ(count(request(kJoin1, METHOD_KEEP_ALIVE)), 1u) << "not before 25 seconds";
    advance(6);
    EXPECT_TRUE(sn.WaitFor(request(kJoin1, METHOD_KEEP_ALIVE), 2));
    EXPECT_TRUE(sn.WaitFor(request(kJoin2, METHOD_KEEP_ALIVE), 2));
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
}

TEST_F(KeepAlive, SilentSuperNodesFailOverThenTheNodeRebootsAndReconnects) {
    setTimeout(-1, -1, 1);
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(connected_candidate(kJoin2));

    // Join node 1, the access peer, falls silent: it is dropped and join node 2 takes over.
    sn.Script(kJoin1, METHOD_KEEP_ALIVE, silent());
    advance(30);
    ASSERT_TRUE(log.wait_until([&] { return !candidate_of(kJoin1); }));
    bool access = false;
    ASSERT_TRUE(candidate_of(kJoin2, nullptr, &access));
    EXPECT_TRUE(access);
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    EXPECT_EQ(count(request(kBoot, METHOD_BOOTSTRAP)), 1u);

    // Then join node 2 falls silent as well: the emptied list reboots through the bootstrap node.
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, silent());
    advance(30);
    // Once the reboot has begun, the super nodes answer keep-alives again.
    ASSERT_TRUE(sn.WaitFor(request(kBoot, METHOD_BOOTSTRAP), 2));
    sn.Script(kJoin1, METHOD_KEEP_ALIVE, SnAnswer{});
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, SnAnswer{});
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(RECONNECTED); }));
    EXPECT_EQ(count(request(kBoot, METHOD_BOOTSTRAP)), 2u);
    // The reboot's login only tries: it must not push another logon of the user out.
    EXPECT_EQ(count(request(kJoin1, METHOD_TRY_AUTHENTICATE)), 1u);
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    // The flag is cleared right after RECONNECTED is reported, on the worker's thread.
    EXPECT_TRUE(log.wait_until([&] { return !g_client.is_reboot_flag(); }));
    EXPECT_EQ(g_client.get_reboot_count(), 0);
    EXPECT_TRUE(g_client.is_authenticated());
}

TEST_F(KeepAlive, NoCandidateAfterTheRebootGivesUpAndTheClockRebootsAgain) {
    setTimeout(-1, -1, 1);
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(connected_candidate(kJoin2));
    sn.Script(kJoin1, METHOD_KEEP_ALIVE, silent());
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, silent());
    SnAnswer nobody;  // lists only the bootstrap node itself, which is no candidate
    nobody.next_hops = {kBoot};
    sn.Script(kBoot, METHOD_BOOTSTRAP, nobody);

    advance(30);
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(NO_SN) && hooks.presence_stops > 0; }));
    EXPECT_EQ(g_client.get_state(), INITIAL);
    EXPECT_FALSE(g_client.is_authenticated());
    EXPECT_GE(hooks.table_clears, 1);

    const size_t bootstraps = count(request(kBoot, METHOD_BOOTSTRAP));
    advance(20);
    EXPECT_TRUE(sn.WaitFor(request(kBoot, METHOD_BOOTSTRAP), bootstraps + 1));
    ASSERT_TRUE(log.wait_until([&] {
        const auto errors = app.errors();
        return std::count_if(errors.begin(), errors.end(),
                             [](const TestApp::Error& e) { return e.code == NO_SN; }) == 2;
    }));
    EXPECT_EQ(g_client.get_reboot_count(), 1);
    // The application hears NO_SN while the reboot's bootstrap is still ending.
    ASSERT_TRUE(
        log.wait_until([] { return TransactionMgr::instance()->transaction_count() == 0; }));

    // A new join starts over: a later loss reboots twice again before giving up.
    sn.Script(kBoot, METHOD_BOOTSTRAP, SnAnswer{});
    sn.Script(kJoin1, METHOD_KEEP_ALIVE, SnAnswer{});
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, SnAnswer{});
    ASSERT_EQ(join(), SUCCESS);
    EXPECT_EQ(g_client.get_reboot_count(), 0);
}

TEST_F(KeepAlive, ARebootRefusedWithoutTheLogonListStillEndsInInitial) {
    setTimeout(-1, -1, 1);
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    sn.Script(kJoin1, METHOD_KEEP_ALIVE, silent());
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, silent());
    SnAnswer refused;  // 410 without the logon list
    refused.status = 410;
    sn.Script(kJoin1, METHOD_TRY_AUTHENTICATE, refused);

    advance(30);
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(REMOTE_LOGON); }));
    ASSERT_TRUE(log.wait_until([] { return g_client.get_state() == INITIAL; }));
    for (const TestApp::Error& e : app.errors()) {
        if (e.code == REMOTE_LOGON) {
            EXPECT_EQ(e.text, "[]");
        }
    }
    EXPECT_TRUE(g_client.is_reboot_flag()) << "the clock reboots again";
    EXPECT_FALSE(g_client.is_authenticated());
}

// Drops the datagrams that the node sends to itself.
uint16_t g_own_port = 0;
int drop_own(char*, int*, sockaddr_in* from, int*, int) {
    return ntohs(from->sin_port) == g_own_port ? 1 : 0;
}

TEST_F(KeepAlive, SelfCheckRunsOnTheClockAndReportsASocketThatCannotReceive) {
    advance(9);
    EXPECT_EQ(log.count("Self-checking begin"), 0u);
    advance(1);
    EXPECT_TRUE(log.wait_for("Self-checking success"));

    setTimeout(1, -1, -1);
    g_own_port = local_port;
    ASSERT_EQ(setVYNSocketCallback(UDP, &drop_own, nullptr, nullptr), SUCCESS);
    g_client.set_application(&app);
    advance(10);
    ASSERT_TRUE(
        log.wait_until([&] { return app.has_error(FATAL_ERROR) || app.has_error(SOCKET_ERROR); }));
    EXPECT_TRUE(app.has_error(g_transport.is_network_down() ? SOCKET_ERROR : FATAL_ERROR));
    setVYNSocketCallback(UDP, nullptr, nullptr, nullptr);
}

TEST_F(KeepAlive, LeaveDisconnectsAtOnceAndALateTimeOutDoesNotRejoin) {
    setTimeout(-1, -1, 1);
    sn.Script(kJoin2, METHOD_KEEP_ALIVE, silent());
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle(1)) << "only the keep-alive to the silent node is left";

    EXPECT_TRUE(leaveVYN());
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);
    EXPECT_EQ(g_client.cp_count(), 0);
    EXPECT_FALSE(g_client.is_authenticated());
    EXPECT_FALSE(g_client.has_domain());
    EXPECT_EQ(hooks.withdrawals, 1);
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_LEAVE)));
    ASSERT_TRUE(log.wait_until([] { return g_client.get_state() == PDISCONNECTED; }));

    // The keep-alive to the silent node times out after the leave: nothing rejoins.
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(request(kBoot, METHOD_BOOTSTRAP)), 1u);
    EXPECT_EQ(g_client.get_state(), PDISCONNECTED);

    EXPECT_TRUE(leaveVYN()) << "not joined: nothing to do";
    EXPECT_EQ(count(request(kJoin1, METHOD_LEAVE)), 1u);
}

}  // namespace
}  // namespace clienttest
