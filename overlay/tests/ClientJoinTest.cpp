// Joining the overlay through the super-node double: bootstrap, join choice, login, the join
// exports' results and the other logons of a try join.
#include <gtest/gtest.h>

#include <thread>

#include "ClientScenarioSupport.h"
#include "transaction/LocalJoin.h"

namespace clienttest {
namespace {

using Join = ClientScenario;

TEST_F(Join, JoinsTheLeastLoadedSuperNodeAndLearnsThePublicAddress) {
    IDHTNode* node = nullptr;
    ASSERT_EQ(join(&node), SUCCESS);
    // The export hands out the client singleton itself, not a separate object for each join.
    EXPECT_EQ(node, &g_client);
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    EXPECT_EQ(g_client.get_join_state(), JS_JOINED);
    EXPECT_TRUE(g_client.is_authenticated());

    // Load 3 beats load 7: one Join, to join node 1, then the forced login there.
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin1, METHOD_JOIN)), 1u);
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin2, METHOD_JOIN)), 0u);
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin1, METHOD_AUTHENTICATE)), 1u);
    EXPECT_EQ(g_client.get_public_ip(), "127.0.0.1");
    EXPECT_EQ(g_client.get_public_port(), local_port);
    EXPECT_EQ(g_client.get_domain(), "north");
    EXPECT_TRUE(g_client.has_isp());
    EXPECT_FALSE(g_client.has_mapped_domain());
    EXPECT_EQ(g_client.get_mapped_isp(), "telco-m");

    bool connected = false;
    bool access = false;
    ASSERT_TRUE(candidate_of(SuperNodeDouble::kJoin1, &connected, &access));
    EXPECT_TRUE(connected && access);
    // Only the access flag is checked for node 2. Its connected flag depends on a keep-alive
    // answer that may not have arrived when join returns.
    ASSERT_TRUE(candidate_of(SuperNodeDouble::kJoin2, &connected, &access));
    EXPECT_FALSE(access);
    EXPECT_FALSE(candidate_of(SuperNodeDouble::kBootstrap));
    // The login sent the current connect session; the double keeps it for its commands.
    EXPECT_EQ(sn.Session("127.0.0.1", local_port), g_client.get_session());
}

TEST_F(Join, WithoutLoadsJoinsEveryCandidateAndLogsInOnce) {
    // With no load known for either node there is nothing to compare, so the client joins both in
    // parallel instead of choosing one.
    sn.ClearLoad(SuperNodeDouble::kJoin1);
    sn.ClearLoad(SuperNodeDouble::kJoin2);
    ASSERT_EQ(join(), SUCCESS);
    EXPECT_TRUE(g_client.is_parallel_join());
    // The first join's answer ends the export; the other Join may still be on its way.
    ASSERT_TRUE(sn.WaitFor(request(SuperNodeDouble::kJoin1, METHOD_JOIN)));
    ASSERT_TRUE(sn.WaitFor(request(SuperNodeDouble::kJoin2, METHOD_JOIN)));
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin1, METHOD_JOIN)), 1u);
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin2, METHOD_JOIN)), 1u);
    // Both joins succeed; the login token lets one login go out, the other is refused.
    ASSERT_TRUE(log.wait_for("Another authenticate transaction is running now."));
    // Either node may win the login token, so the counts are added: 1 + 0 and 0 + 1 are both
    // correct.
    const size_t logins = count(request(SuperNodeDouble::kJoin1, METHOD_AUTHENTICATE)) +
                          count(request(SuperNodeDouble::kJoin2, METHOD_AUTHENTICATE));
    EXPECT_EQ(logins, 1u);
    EXPECT_TRUE(g_client.is_authenticated()) << "the refused login leaves the token alone";
}

TEST_F(Join, TryJoinReturnsTheOtherLogonsThenAForcedJoinSucceeds) {
    SnAnswer refused;
    refused.status = 410;
    refused.json =
        R"({"logon":[)"
        R"({"name":"pc-1","local_ip":"10.0.0.2","local_port":5000,"public_ip":"1.2.3.4",)"
        R"("public_port":6000,"domain":"north","isp":"telco"},)"
        R"({"name":"pc-2","local_ip":"10.0.0.3","local_port":5001,"public_ip":"1.2.3.5",)"
        R"("public_port":6001,"domain":"north"},)"
        R"({"name":"phone","local_ip":"10.0.0.4","local_port":5002,"public_ip":"1.2.3.6",)"
        R"("public_port":6002,"domain":"south","isp":"mobile"}]})";
    sn.Script(SuperNodeDouble::kJoin1, METHOD_TRY_AUTHENTICATE, refused);

    const PeerAddress address = bootstrap();
    LogonInfo logons[2] = {};
    // Goes in as the capacity of the array and comes back as the number of records filled. The
    // list has three elements for two places, which suffices because one element is skipped.
    int room = 2;
    IDHTNode* node = nullptr;
    // The super node's status is returned unchanged as the result of the export.
    EXPECT_EQ(tryJoinVYN(kUser, 5, kDigest, 32, &address, 1, 0, &app, &node, logons, &room), 410);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);
    EXPECT_FALSE(g_client.is_authenticated());
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin1, METHOD_TRY_AUTHENTICATE)), 1u);
    // The element without "isp" is skipped: the first and the third fill the two records.
    ASSERT_EQ(room, 2);
    EXPECT_STREQ(logons[0].name, "pc-1");
    EXPECT_EQ(logons[0].public_port, 6000);
    EXPECT_STREQ(logons[1].name, "phone");
    EXPECT_STREQ(logons[1].isp, "mobile");
    EXPECT_EQ(logons[1].local_port, 5002);

    // The scripted 410 is still in place, but it is bound to the try login. A plain join sends
    // METHOD_AUTHENTICATE instead and so gets past it.
    ASSERT_EQ(join(&node), SUCCESS);
    EXPECT_EQ(node, &g_client);
    EXPECT_EQ(count(request(SuperNodeDouble::kJoin1, METHOD_AUTHENTICATE)), 1u);
}

TEST_F(Join, RefusalWithoutTheLogonListStillEndsTheTryJoin) {
    // Carries the status alone, with no JSON text from which a logon list could be read.
    SnAnswer refused;
    refused.status = 410;
    sn.Script(SuperNodeDouble::kJoin1, METHOD_TRY_AUTHENTICATE, refused);
    const PeerAddress address = bootstrap();
    LogonInfo logons[1] = {};
    int room = 1;
    // Timed because a refusal that failed to end the join would still return in the end, only
    // after the full wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tryJoinVYN(kUser, 5, kDigest, 32, &address, 1, 0, &app, nullptr, logons, &room), 410);
    EXPECT_EQ(room, 1) << "nothing copied, the count is left as it was";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "answered at once, not after the join's wait";
}

TEST_F(Join, RefusalsOfTheJoinAndTheLoginAreTheResult) {
    SnAnswer not_found;
    not_found.status = 404;
    sn.Script(SuperNodeDouble::kJoin1, METHOD_JOIN, not_found);
    // The Join is refused before any login, and its status becomes the result.
    EXPECT_EQ(join(), 404);
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);

    // A default answer replaces the scripted 404, so that the second join passes this step and
    // reaches the login, where the 403 waits.
    sn.Script(SuperNodeDouble::kJoin1, METHOD_JOIN, SnAnswer{});
    SnAnswer forbidden;
    forbidden.status = 403;
    sn.Script(SuperNodeDouble::kJoin1, METHOD_AUTHENTICATE, forbidden);
    EXPECT_EQ(join(), 403);
    EXPECT_FALSE(g_client.is_authenticated());
}

TEST_F(Join, ArgumentsAreCheckedBeforeAnythingIsSent) {
    const PeerAddress address = bootstrap();
    // Each call spoils one input: a null digest of length 0, an empty name, a null bootstrap list
    // with count 1, a name length of 0, and a digest length of 0. The other arguments stay valid,
    // so each result points to its own check.
    EXPECT_EQ(joinVYN(nullptr, 0, 0, &address, 1, 0, &app, kUser, nullptr), INVALID_PARAM);
    EXPECT_EQ(joinVYN(kDigest, 32, 0, &address, 1, 0, &app, "", nullptr), INVALID_PARAM);
    EXPECT_EQ(joinVYN(kDigest, 32, 0, nullptr, 1, 0, &app, kUser, nullptr), INVALID_PARAM);
    EXPECT_EQ(tryJoinVYN(kUser, 0, kDigest, 32, &address, 1, 0, &app, nullptr, nullptr, nullptr),
              INVALID_PARAM);
    EXPECT_EQ(tryJoinVYN(kUser, 5, kDigest, 0, &address, 1, 0, &app, nullptr, nullptr, nullptr),
              INVALID_PARAM);
    EXPECT_TRUE(log.wait_for("Username empty", 2));
    EXPECT_TRUE(log.wait_for("No bootstrap info"));
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);
    // The results alone would not show this: a check made too late could still return
    // INVALID_PARAM after a request had gone out.
    EXPECT_TRUE(sn.Datagrams().empty());
}

TEST_F(Join, ARedirectLoopEndsAfterItsBound) {
    SnAnswer to_join2;
    to_join2.status = 302;
    to_join2.next_hops = {SuperNodeDouble::kJoin2};
    // The copy keeps status 302, and only the next hop is replaced.
    SnAnswer to_join1 = to_join2;
    to_join1.next_hops = {SuperNodeDouble::kJoin1};
    // Each node sends the client on to the other, so without a bound the join would never end.
    sn.Script(SuperNodeDouble::kJoin1, METHOD_JOIN, to_join2);
    sn.Script(SuperNodeDouble::kJoin2, METHOD_JOIN, to_join1);

    EXPECT_EQ(join(), NO_SN);
    const size_t joins = count(request(SuperNodeDouble::kJoin1, METHOD_JOIN)) +
                         count(request(SuperNodeDouble::kJoin2, METHOD_JOIN));
    // One original Join plus one for each redirect followed. The requests alternate between the
    // two nodes, so only the sum of both counts is fixed.
    EXPECT_EQ(joins, static_cast<size_t>(1 + Local_Join::kMaxRedirects));
    // The redirect that exceeds the bound is treated like a 302 that names no next hop, which then
    // ends the join with NO_SN.
    EXPECT_EQ(log.count("302 without next hop error"), 1u);
}

TEST_F(Join, SilentBootstrapFailsTheJoinAndTheNodeRebootsOnItsClock) {
    // The short time-out lets the unanswered bootstrap request fail quickly.
    setTimeout(1, -1, -1);
    sn.Script(SuperNodeDouble::kBootstrap, METHOD_BOOTSTRAP, silent());
    EXPECT_EQ(join(), BOOTSTRAP_FAIL);
    EXPECT_TRUE(app.has_error(BOOTSTRAP_FAIL));
    EXPECT_EQ(g_client.get_state(), INITIAL);
    EXPECT_GE(hooks.presence_stops, 1);

    // The node reboots from INITIAL once the 20-second reboot deadline has passed.
    sn.Script(SuperNodeDouble::kBootstrap, METHOD_BOOTSTRAP, SnAnswer{});
    // Taken as a baseline, since the failed join has already sent requests to this node.
    const size_t bootstraps = count(request(SuperNodeDouble::kBootstrap, METHOD_BOOTSTRAP));
    advance(10);
    EXPECT_FALSE(log.count("Rebooting...")) << "not before 20 seconds";
    // 10 + 11 = 21 seconds in total, just past the deadline, while the first step stayed well
    // below it.
    advance(11);
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(RECONNECTED); }));
    EXPECT_GT(count(request(SuperNodeDouble::kBootstrap, METHOD_BOOTSTRAP)), bootstraps);
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    EXPECT_FALSE(g_client.is_reboot_flag());
    for (const TestApp::Error& e : app.errors()) {
        if (e.code == RECONNECTED) {
            EXPECT_EQ(e.node, &g_client);
        }
    }
}

}  // namespace
}  // namespace clienttest
