// Commands of a super node to a joined client, through the super-node double: the framework's
// own commands with their statuses, the application's commands, the target check, repeats and
// senders that are not current super nodes.
#include <gtest/gtest.h>

#include "ClientScenarioSupport.h"
#include "comlib/ScopedLock.h"
#include "transaction/TransactionMgr.h"

namespace clienttest {
namespace {

constexpr int kJoin1 = SuperNodeDouble::kJoin1;

// Fixture whose client has already joined when a test body starts, so a command from join node 1
// comes from a current super node.
class Command : public ClientScenario {
protected:
    // When no answer arrives in time, answered stays false and status stays 0, so a test that
    // compares only the status with 200 or 408 fails as well.
    struct Answer {
        bool answered = false;
        int status = 0;
        std::string reply;
    };

    void SetUp() override {
        ClientScenario::SetUp();
        // A fatal failure here keeps the test body from running against a client that is not
        // joined.
        ASSERT_EQ(join(), SUCCESS);
    }

    // Sends `json` as command `type` from `node` and waits for the client's answer.
    Answer send_json(int type, const std::string& json, int node = kJoin1, uint32_t id = 0) {
        // The answer is matched by the transaction id that SendCommand returns, so the answer to
        // an earlier command from the same node is not taken for this one.
        const uint32_t sent = sn.SendCommand(node, "127.0.0.1", local_port, type, json, id);
        const auto match = [=](const SnDatagram& d) {
            return response(node, METHOD_COMMON_REQUEST)(d) && d.transaction_id == sent;
        };
        Answer answer;
        if (!sn.WaitFor(match, 1, std::chrono::seconds(5))) return answer;
        // The wait above has seen at least one match, so front() has an element; further copies of
        // the same answer are ignored.
        const VYNPMessage message = SuperNodeDouble::Decode(sn.Select(match).front());
        answer.answered = true;
        answer.status = message.status;
        // The reply text is copied by its length and needs no terminator. Without the attribute,
        // reply stays empty.
        if (message.attr41.present) {
            answer.reply.assign(reinterpret_cast<const char*>(message.attr41.data),
                                message.attr41.length);
        }
        return answer;
    }
    // The same with the standard target (the client's public address and session).
    Answer send(int type, const std::string& param, int node = kJoin1) {
        return send_json(type, sn.CommandText("127.0.0.1", local_port, param), node);
    }
};

TEST_F(Command, FrameworkCommandsAnswerWithTheirStatus) {
    int timeout = 0, base = 0, keepalive = 0;
    // Reads the three values afresh on each call, so an effect sees what the client holds after
    // its command and not an earlier copy.
    auto timeouts = [&] { getTimeout(&timeout, &base, &keepalive); };
    struct Case {
        int type;
        const char* param;
        int status;
        // Checked after the status has been compared; a null effect leaves the row with its status
        // check alone.
        std::function<bool()> effect;
    };
    // Rows run in order against one client, and a refused row checks the value that the accepted
    // row before it left behind: 10004 with "5" sets the time-out to 5, then "0" gets 408 and must
    // still find 5. Moving or removing an accepted row breaks the refused rows that rely on it.
    const std::vector<Case> cases = {
        {10003, "", 200, nullptr},
        {10004, "5", 200, [&] { return timeouts(), timeout == 5; }},
        {10004, "0", 408, [&] { return timeouts(), timeout == 5; }},
        {10004, "ten", 408, nullptr},
        {10005, "7", 200, [&] { return timeouts(), keepalive == 7; }},
        {10005, "-2", 408, [&] { return timeouts(), keepalive == 7; }},
        {10006, "2", 200, [&] { return timeouts(), base == 2; }},
        {10006, "0", 408, [&] { return timeouts(), base == 2; }},
        {10007, "step", 200, [] { return g_client.get_transaction_timer_mode() == STEP; }},
        {10007, "Average", 200, [] { return g_client.get_transaction_timer_mode() == AVERAGE; }},
        {10007, "fast", 408, [] { return g_client.get_transaction_timer_mode() == AVERAGE; }},
        {10008, "SLOW", 200, [] { return g_client.get_transaction_retransmit_mode() == SLOW; }},
        {10008, "flood", 200, [] { return g_client.get_transaction_retransmit_mode() == FLOOD; }},
        {10008, "x", 408, nullptr},
        {10009, "30", 200, [&] { return hooks.upload_value == 30; }},
        {10010, "4", 200, [&] { return hooks.upload_value == 4; }},
        {10002, "nocolon", 408, nullptr},
        {10002, "127.0.0.1:0", 408, nullptr},
        {10002, ":5060", 408, nullptr},
        {10002, "127.0.0.1:", 408, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.param);
        const Answer answer = send(c.type, c.param);
        // Ends the whole test and not just this row, because later rows build on the values set by
        // earlier ones.
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, c.status);
        if (c.effect) {
            EXPECT_TRUE(c.effect());
        }
    }
    hooks.upload_result = 1;  // the upload-band record cannot be written
    // The same "30" was answered with 200 in the table, so the 401 comes from the hook's result
    // and not from the parameter.
    EXPECT_EQ(send(10009, "30").status, 401);
    EXPECT_EQ(send(10010, "30").status, 401);
    EXPECT_EQ(g_client.get_state(), PCONNECTED) << "none of them left";
}

TEST_F(Command, OtherCommandsGoToTheApplication) {
    app.set_reply("pong");
    const Answer answer = send(20000, "ping");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reply, "pong");
    app.set_reply("");
    const Answer quiet = send(20001, "");
    EXPECT_EQ(quiet.status, 200);
    // An absent reply attribute and one of length zero both pass here, since either leaves reply
    // empty.
    EXPECT_EQ(quiet.reply, "");
    const auto commands = app.commands();
    // Must stay fatal: the lines below index two elements.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], std::make_pair(20000, std::string("ping")));
    EXPECT_EQ(commands[1].first, 20001);
}

TEST_F(Command, ACommandForAnotherTargetIsRefused) {
    const std::string session = sn.Session("127.0.0.1", local_port);
    const std::string port = std::to_string(local_port);
    // Address and port are right and only the session differs, so the 419 is due to the session
    // alone.
    EXPECT_EQ(send_json(10006, R"({"param":"9","ip":"127.0.0.1","port":)" + port +
                                   R"(,"session":"someone-else"})")
                  .status,
              419);
    EXPECT_TRUE(log.wait_for("different from local"));
    // The reverse case: the session is the right one, but port 1 is not the client's port.
    EXPECT_EQ(send_json(10006,
                        R"({"param":"9","ip":"127.0.0.1","port":1,"session":")" + session + R"("})")
                  .status,
              419);
    // A text that lacks the session is a malformed command, answered with 408, while a complete
    // text with a wrong target gets 419.
    EXPECT_EQ(send_json(10006, R"({"param":"9","ip":"127.0.0.1","port":)" + port + "}").status,
              408);
    EXPECT_EQ(send_json(10006, "not json").status, 408);
    // The commands with a readable text carried the value 9, so finding the default shows that
    // none of them took effect.
    EXPECT_EQ(g_client.get_keepalive_interval_base(), Client::kDefaultKeepaliveBase);
    EXPECT_TRUE(app.commands().empty());
}

TEST_F(Command, ARepeatedCommandIsAnsweredAgainButRunOnce) {
    sn.SetAcknowledge(false);  // the client's transaction stays until its time-out
    const Answer first = send(20000, "once");
    ASSERT_TRUE(first.answered);
    // Sending under the id of the command already answered makes the second one a repeat; under a
    // fresh id it would count as a new command and reach the application again.
    const uint32_t id = sn.Select(response(kJoin1, METHOD_COMMON_REQUEST)).back().transaction_id;
    sn.SendCommand(kJoin1, "127.0.0.1", local_port, 20000,
                   sn.CommandText("127.0.0.1", local_port, "once"), id);
    EXPECT_TRUE(log.wait_for("Repeated command,answer again"));
    EXPECT_EQ(app.commands().size(), 1u);
}

TEST_F(Command, OnlyCurrentSuperNodesMayCommand) {
    // Both reach the client's one socket in this order: when the second is answered, the first
    // has been refused.
    sn.SendCommand(SuperNodeDouble::kRemotePeer, "127.0.0.1", local_port, 10003,
                   sn.CommandText("127.0.0.1", local_port, ""));
    EXPECT_EQ(send(10003, "").status, 200);
    EXPECT_TRUE(log.wait_for("not a super node"));
    // The refusal is silent: the sender gets no answer at all, not even an error status.
    EXPECT_EQ(count(response(SuperNodeDouble::kRemotePeer, METHOD_COMMON_REQUEST)), 0u);
}

TEST_F(Command, LeaveCommandLeavesAndReportsBootstrapFail) {
    // The 200 shows that the client still answers the command that makes it leave.
    const Answer answer = send(10001, "");
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(app.has_error(BOOTSTRAP_FAIL));
    EXPECT_TRUE(sn.WaitFor(request(kJoin1, METHOD_LEAVE)));
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);
    // The connection state is waited for because the disconnect may finish later than the change
    // of the join state checked above.
    EXPECT_TRUE(log.wait_until([] { return g_client.get_state() == PDISCONNECTED; }));
}

TEST_F(Command, LeaveCommandDoesNotWaitForARunningJoin) {
    // The test thread keeps the API lock until the end of the test. If the command waited for that
    // lock, no answer would come within the 5 seconds of send_json and the first check would fail.
    comLib::ScopedLock held(g_client.get_api_lock());  // as a join that waits for its result
    const Answer answer = send(10001, "");
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(log.wait_for("Leave skipped,a join or leave is running"));
    // A skipped leave changes nothing, so the client stays joined although the command was
    // answered with 200.
    EXPECT_EQ(g_client.get_join_state(), JS_JOINED);
}

TEST_F(Command, SwitchBootstrapRejoinsThroughTheNewNodeWithANewSession) {
    const std::string old_session = g_client.get_session();
    // The remote peer's port stands for the new bootstrap node, so a Bootstrap request arriving
    // there can only come from the switch.
    const uint16_t other = sn.Port(SuperNodeDouble::kRemotePeer);
    EXPECT_EQ(send(10002, "127.0.0.1:" + std::to_string(other)).status, 200);
    ASSERT_TRUE(sn.WaitFor(request(SuperNodeDouble::kRemotePeer, METHOD_BOOTSTRAP)));
    // RECONNECTED is reported through the application's error callback although it means success.
    // The checks below wait for it because the 200 arrives before the rejoin is complete.
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(RECONNECTED); }));
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    EXPECT_NE(g_client.get_session(), old_session);
    // The double holds the session it was given at a login, so equality shows that the rejoin
    // logged in again with the new one.
    EXPECT_EQ(sn.Session("127.0.0.1", local_port), g_client.get_session());
    // A later reboot still goes to the stored bootstrap node.
    EXPECT_EQ(g_client.get_bootstrap_port(), sn.Port(SuperNodeDouble::kBootstrap));
}

}  // namespace
}  // namespace clienttest
