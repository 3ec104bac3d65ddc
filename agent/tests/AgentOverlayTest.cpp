// Overlay errors, presence-server errors, the re-authentication thread and the stack's requests
// answered through the overlay adapter.
#include <gtest/gtest.h>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/sipstack/SipStack.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// Drives the agent with a scripted SIP stack and a scripted overlay, and compares what reaches the
// caller's callbacks or the stack. Errors are reported straight to CCallManager, while stack
// requests and events are raised through Stack() and answered from values set beforehand in
// m_overlay. Each test calls Start() first, since the reports and requests need a running agent.
class AgentOverlay : public AgentTest {};

TEST_F(AgentOverlay, OverlayErrorsBecomeRegisterStatesAndMessages) {
    const std::vector<std::pair<int, Lines>> rows = {
        {16, {"register 1", "callmsg 14 0 NO_SN"}},
        {17, {"register 1", "callmsg 13 0 BOOTSTRAP_FAIL"}},
        {23, {"register 1", "callmsg 15 0 USER_KICKED"}},
        {37, {"callmsg 19 0 NO_UCS"}},
        {38, {"callmsg 21 0 UCS switched!"}},
        {40, {"callmsg 22 0 VYN Fatal Error!"}},
        {18, {}},
    };
    // Every row starts and destructs its own agent, so neither the register state nor the last
    // error of one code carries into the next.
    for (const auto& [code, expected] : rows) {
        SCOPED_TRACE(code);
        Start();
        Stack().Emit(0, EVT_REGISTER_OK, 0);
        Stack().Drain();
        // Drops the lines recorded by the start and the registration, so that the comparison sees
        // only what the error itself produced. Code 18 gives no line at all, yet is still kept as
        // the last error.
        CallbackRecorder::Instance().Clear();
        CCallManager::ReportVYNError(code);
        EXPECT_EQ(Recorded(), expected);
        EXPECT_EQ(CCallManager::Current()->LastVYNError(), code);
        EXPECT_EQ(SIP_Destruct(), 0);
    }
}

TEST_F(AgentOverlay, PresenceServerErrorsBecomeMessages) {
    Start();
    // Four codes go in and three lines come out: -1 has no message.
    for (int code : {-1008, -1009, -1010, -1}) CCallManager::ReportUCSError(code);
    EXPECT_EQ(Recorded(), (Lines{"callmsg 8 0 Pub Presence Failure.", "callmsg 9 0 Sub Presence Failure.",
                                 "callmsg 10 0 UnSub Presence Failure."}));
}

TEST_F(AgentOverlay, NewStunRequestsAreAnsweredWithinTheHostBuffer) {
    Start();
    struct Row {
        int count;
        std::string address;
        int result;
        std::string host;
        int port;
    };
    // A usable address gives back the overlay's count as the result; "nocolon" gives -1 despite a
    // count of 1. The 200-character host is cut to kSipStackStunHostSize - 1 characters, and its
    // port 9 still comes through.
    const std::vector<Row> rows = {
        {2, "stun:1.2.3.4:3478", 2, "1.2.3.4", 3478},
        {1, "nocolon", -1, "", 0},
        {-1, "", -1, "", 0},
        {1, std::string(200, 'h') + ":9", 1, std::string(kSipStackStunHostSize - 1, 'h'), 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        m_overlay.stunCount = row.count;
        m_overlay.stunAddress = row.address;
        sipstack::script::NewStunAnswer answer;
        // Preset to a non-zero value, so that the 0 expected below must have been written by the
        // answer.
        answer.extra = 5;
        ASSERT_TRUE(Stack().RequestNewStun(&answer));
        EXPECT_EQ(answer.result, row.result);
        EXPECT_EQ(answer.host, row.host);
        EXPECT_EQ(answer.port, row.port);
        EXPECT_EQ(answer.extra, 0);
    }
}

TEST_F(AgentOverlay, KeyMessagesAndRelaysGoThroughTheAdapter) {
    Start();
    int result = -9;
    ASSERT_TRUE(Stack().RequestKeyMessage("key text", &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_overlay.Calls().back(), "SendToSN key text");

    m_overlay.relayResult = 2;
    m_overlay.relays = {{"10.0.0.1", 3478, 0, "bj"}, {"10.0.0.2", 3479, 1, "sh"}};
    Stack().Emit(0, EVT_INCOMING_RELAY, 0);
    Stack().Drain();
    auto added = Stack().Calls("sdk_add_relay_server");
    ASSERT_EQ(added.size(), 2u);
    // The third argument is "0" for both relays; the relay's own third field (0, then 1) arrives
    // as the fourth.
    EXPECT_EQ(added[0].args, (Lines{"10.0.0.1", "3478", "0", "0", "bj"}));
    EXPECT_EQ(added[1].args, (Lines{"10.0.0.2", "3479", "0", "1", "sh"}));
}

}  // namespace
}  // namespace morvik::test
