// Stack events to the caller's callbacks, the bound window and the tones.
#include <gtest/gtest.h>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/sipstack/SipStack.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// Sends scripted stack events through a started agent and checks what comes out: the caller's
// callbacks, the messages posted to the bound window, the tones played and the overlay calls.
// Events are handled away from the test's thread, so a test calls Delivered or Drain before it
// looks at a result. The list from Delivered keeps growing until the recorder is cleared, which is
// why later expectations repeat earlier lines. Stack handles and the call ids shown to the caller
// are separate numbers.
class AgentEvents : public AgentTest {};

// One event as the stack sends it, with the callback lines it must cause; an empty list means that
// the caller hears nothing.
struct EventCase {
    int event;
    int reason;
    std::string data;
    Lines expected;
};

TEST_F(AgentEvents, EachEventReachesItsCallbacks) {
    // Not every value is handed on as it came: event 4118 drops its reason 7 and reports 0, and
    // empty data shows as (null) for the 411x events. A refer text of 1023 characters passes
    // whole, but one of 1024 arrives empty instead of cut. The relay event and an unknown event
    // cause no callback.
    const std::vector<EventCase> cases = {
        {EVT_LOCAL_PORT, 5072, "", {"callmsg 2 0 5072"}},
        {EVT_REGISTER_OK, 0, "", {"register 0"}},
        {EVT_REGISTER_FAILED, 0, "", {"register -1"}},
        {EVT_REGISTER_ERROR, 0, "", {"register -1"}},
        {EVT_P2P_OPTION_TIMEOUT, 0, "", {"callmsg 21 100 P2P option timeout!"}},
        {EVT_CALL_4117, 7, "", {"callmsg 23 7 (null)"}},
        {EVT_CALL_4118, 7, "", {"callmsg 4 0 (null)"}},
        {EVT_CALL_4119, 9, "d", {"callmsg 6 9 d"}},
        {EVT_REFER, 0, "sip:a@b", {"callmsg 0 0 sip:a@b"}},
        {EVT_REFER, 0, std::string(1023, 'r'), {"callmsg 0 0 " + std::string(1023, 'r')}},
        {EVT_REFER, 0, std::string(1024, 'r'), {"callmsg 0 0 "}},
        {EVT_LOCAL_NET_STATUS, 3, "", {"callmsg 25 4 Local net status."}},
        {EVT_REMOTE_NET_STATUS, 16, "", {"callmsg 26 1 Remote net status."}},
        {EVT_MEDIA_STUN_ERROR, 0, "", {"callmsg 21 0 Media Stun Error, Call hung up."}},
        {EVT_INCOMING_RELAY, 0, "", {}},
        {9999, 1, "x", {}},
    };
    for (const EventCase& row : cases) {
        SCOPED_TRACE(row.event);
        // Each row needs a new manager because the register state is remembered: the failed and
        // the error row both report -1, and without a restart the second would be swallowed.
        Start();
        CallbackRecorder::Instance().Clear();
        Stack().Emit(1, row.event, row.reason, row.data);
        EXPECT_EQ(Delivered(), row.expected);
        EXPECT_EQ(SIP_Destruct(), 0);
    }
}

TEST_F(AgentEvents, LocalPortEventUpdatesTheStoredPort) {
    Start();
    Stack().Emit(0, EVT_LOCAL_PORT, 40001);
    // The list is not needed; the call makes sure that the event has been handled before the port
    // is read.
    Delivered();
    EXPECT_EQ(CCallManager::Current()->Settings().nLocalPort, 40001);
}

TEST_F(AgentEvents, RegisterStateIsReportedOnlyWhenItChanges) {
    // Reports follow the state and not the event: failed and error both mean -1, so the second is
    // silent, while ok, failed, ok changes each time and gives three lines.
    const std::vector<std::pair<std::vector<int>, Lines>> sequences = {
        {{EVT_REGISTER_OK, EVT_REGISTER_OK}, {"register 0"}},
        {{EVT_REGISTER_OK, EVT_REGISTER_FAILED, EVT_REGISTER_OK},
         {"register 0", "register -1", "register 0"}},
        {{EVT_REGISTER_FAILED, EVT_REGISTER_ERROR}, {"register -1"}},
    };
    for (const auto& [events, expected] : sequences) {
        Start();
        CallbackRecorder::Instance().Clear();
        for (int event : events) Stack().Emit(0, event, 0);
        EXPECT_EQ(Delivered(), expected);
        EXPECT_EQ(SIP_Destruct(), 0);
    }
}

TEST_F(AgentEvents, IncomingCallRingsConnectsAndEnds) {
    Start();
    SIP_BindWindows(42);
    int handle = Stack().IncomingCall("alice");
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 alice 100 4098"}));
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), handle);
    EXPECT_EQ(CCallManager::Calling(), "alice");
    EXPECT_EQ(CCallManager::Called(), "100");

    Stack().RemoteAnswer(handle);
    Stack().RemoteHangup(handle, 0);
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 alice 100 4098", "inbound 1 alice 100 4100",
                                  "disconnect 1 0"}));
    // The window gets the 4098 message twice although the inbound callback runs once. When that
    // callback throws, as in a later test, only one of the two is posted.
    EXPECT_EQ(m_window.Posts(),
              (Lines{"3023 1 4098", "3023 1 4098", "3024 1 4100", "3025 1 0"}));
    EXPECT_EQ(m_tones.Events(), (Lines{"stop", "play ring.wav", "stop", "stop"}));
    Lines overlay = m_overlay.Calls();
    // Detection is switched to 0 during the call and back to 1 at its end, after the relay servers
    // have been cleared.
    EXPECT_EQ(overlay, (Lines{"GetRelayServers", "SendToSN Call Incoming, GetRelayAndSetToSDK error,error no: 105.",
                              "SetDetectContinue 0", "ClearRelayServers", "SetDetectContinue 1"}));
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);
    EXPECT_EQ(Stack().Calls("stop_play_file").size(), 1u);
}

TEST_F(AgentEvents, CallIdsCountUpAndAConferenceInvitationIsAnnounced) {
    Start();
    int first = Stack().IncomingCall("bob", 1);
    // The first call has to end before the next arrives, or the second would be refused as a
    // parallel call.
    Stack().RemoteHangup(first, 486);
    int second = Stack().IncomingCall("carol;tag", 0);
    Stack().RemoteHangup(second, 603);
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 bob 100 4098", "callmsg 3 1 bob", "disconnect 1 486",
                                  "inbound 2 carol;tag 100 4098", "disconnect 2 603"}));
}

TEST_F(AgentEvents, AConnectedConferenceHandsOnItsAddress) {
    Start();
    int handle = Stack().IncomingCall("alice");
    Stack().Emit(handle, EVT_CALL_CONNECTED, 1, "conf@10.0.0.1");
    // A repeated connect is reported again, unlike a repeated register state. Its address of 1024
    // characters is too long and is delivered empty.
    Stack().Emit(handle, EVT_CALL_CONNECTED, 1, std::string(1024, 'c'));
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 alice 100 4098", "inbound 1 alice 100 4100",
                                  "callmsg 3 1 conf@10.0.0.1", "inbound 1 alice 100 4100",
                                  "callmsg 3 1 "}));
}

TEST_F(AgentEvents, ASecondIncomingCallIsRefusedAndItsEndOnlyLogged) {
    Start();
    int first = Stack().IncomingCall("alice");
    int second = Stack().IncomingCall("mallory");
    // The refusal is made while the event is handled, so the queue must be empty before
    // hangup_call is counted.
    Stack().Drain();
    EXPECT_EQ(Stack().Calls("hangup_call").size(), 1u);
    EXPECT_EQ(Stack().Calls("hangup_call")[0].args[0], std::to_string(second));
    // Neither the end of the refused call nor an end for handle 0 may reach the caller or end the
    // first call, which still gets its own disconnect afterwards.
    Stack().Emit(second, EVT_CALL_DISCONNECTED, 603);
    Stack().Emit(0, EVT_CALL_DISCONNECTED, 0);
    Stack().RemoteHangup(first, 0);
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 alice 100 4098", "disconnect 1 0"}));
}

TEST_F(AgentEvents, TheEndOfALocallyHungUpCallIsStillReported) {
    Start();
    int handle = Stack().IncomingCall("alice");
    Stack().Drain();
    // Marks the handle as hung up from this side without calling the stack, so the test decides
    // when the end arrives.
    CCallManager::Current()->NoteLocalHangup(handle);
    Stack().Emit(handle, EVT_CALL_DISCONNECTED, 0);  // current call ends: reported once
    Stack().Emit(handle, EVT_CALL_DISCONNECTED, 0);  // no longer current nor hung up: logged
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 alice 100 4098", "disconnect 1 0"}));
}

TEST_F(AgentEvents, ThrowingCallbacksAreCaughtAndTheRoadGoesOn) {
    Start();
    SIP_BindWindows(9);
    CallbackRecorder::Instance().ThrowFrom("inbound");
    CallbackRecorder::Instance().ThrowFrom("disconnect");
    CallbackRecorder::Instance().ThrowFrom("callmsg");
    CallbackRecorder::Instance().ThrowFrom("register");
    LogTail log;
    int handle = Stack().IncomingCall("alice");
    Stack().RemoteHangup(handle, 0);
    Stack().Emit(0, EVT_P2P_OPTION_TIMEOUT, 0);
    Stack().Emit(0, EVT_REGISTER_OK, 0);
    Stack().Emit(0, EVT_P2P_OPTION_TIMEOUT, 0);
    // Inbound, disconnect, option timeout, register and again option timeout make five. The last
    // one shows that events are still handled after every kind of callback has thrown.
    EXPECT_EQ(Delivered().size(), 5u);
    EXPECT_EQ(m_window.Posts(), (Lines{"3023 1 4098", "3025 1 0"}));
    Lines lines = log.NewLines();
    auto saw = [&](const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(saw("CallID-1:Exception happened when calling m_inbound callback"));
    EXPECT_TRUE(saw("CallID-1:Exception happened when calling m_disconnect callback"));
    EXPECT_TRUE(saw(" Exception happened when calling m_callmsg callback."));
    EXPECT_TRUE(saw("Exception happened when calling m_registerdone callback"));
}

TEST_F(AgentEvents, ToneFilesStartingWithZeroStaySilentAndRefusalsAreLogged) {
    SipAgentCfg cfg = ValidCfg();
    // A name starting with 0 suppresses the ring, but the stop that precedes it is still made.
    cfg.szRingFile = "0";
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    int handle = Stack().IncomingCall("alice");
    Stack().Drain();
    EXPECT_EQ(m_tones.Events(), (Lines{"stop"}));

    m_tones.refuse = true;
    LogTail log;
    Stack().RemoteRing(handle);
    Stack().Drain();
    EXPECT_TRUE(log.Saw("[Morvik] Fail to PlayRingBack."));
}

TEST_F(AgentEvents, NoCallbackAfterDestruct) {
    Start();
    EXPECT_EQ(SIP_Destruct(), 0);
    Stack().Emit(0, EVT_REGISTER_OK, 0);  // the stack is down: dropped
    EXPECT_TRUE(Stack().Drain());
    // The empty list also shows that neither starting nor stopping the agent calls back by itself.
    EXPECT_TRUE(Recorded().empty());
}

}  // namespace
}  // namespace morvik::test
