// Call control: register, dial, answer, hang-up, hold, DTMF, tones and auto answer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <string>

#include "agent/CAutoAnswerThread.h"
#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/sipstack/SipStack.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// Fixture for call control on the scripted stack. The using lines make Delivered and Stack public,
// because table rows reach them from lambdas through an AgentCalls pointer, where protected access
// would not compile.
class AgentCalls : public AgentTest {
public:
    using AgentTest::Delivered;
    using AgentTest::Stack;

protected:
    AgentCalls() {
        m_overlay.relayResult = 0;
        Start();
        CallbackRecorder::Instance().Clear();
    }
    // Calls of `function` recorded by the stack, as their first argument.
    Lines FirstArgs(const std::string& function) {
        Lines out;
        for (const auto& call : Stack().Calls(function)) out.push_back(call.args.at(0));
        return out;
    }
};

struct DialCase {
    const char* name;
    std::function<void(AgentCalls*, RecordingOverlay&)> setup;
    const char* dnis;
    int timeout;
    int result;
    int callId;  // written to the caller (77 when left alone)
    Lines callbacks;
    size_t dials;
    Lines toSN;
};

TEST_F(AgentCalls, MakeCallResults) {
    auto stackResult = [](int r) {
        return [r](AgentCalls*, RecordingOverlay&) {
            sipstack::script::ScriptStack::Instance().SetResult("make_call", r);
        };
    };
    auto noSetup = [](AgentCalls*, RecordingOverlay&) {};
    // Where a dial stops decides who hears of it. Dialling oneself returns 107 with no callback; a
    // failed look-up or a missing relay raises callmsg 21 and a SendToSN text and does not reach
    // the stack. A stack result of -103 becomes 103 while -7 stays -7, but a timed dial turns -7
    // into -1 with no callback. A timed dial that is refused returns the reason, 486, and leaves
    // the caller's id at 77 although the event carries id 1.
    const std::vector<DialCase> cases = {
        {"self", noSetup, "100", 0, 107, 77, {}, 0, {}},
        {"callee unknown", [](AgentCalls*, RecordingOverlay& o) { o.calleeResult = 404; }, "200", 0,
         404, 77, {"callmsg 21 404 (null)"}, 0, {"SendToSN MakeCall GetSipCallee error,error no: 404."}},
        {"look-up timed out", [](AgentCalls*, RecordingOverlay& o) { o.calleeResult = 408; }, "200",
         5000, 408, 77, {"callmsg 21 408 (null)"}, 0,
         {"SendToSN MakeCall GetSipCallee error,error no: 408."}},
        {"no relay", [](AgentCalls*, RecordingOverlay& o) { o.relayResult = -1; }, "200", 0, 105,
         77, {"callmsg 21 105 (null)"}, 0,
         {"SendToSN MakeCall GetRelayAndSetToSDK error,error no: 105."}},
        {"stack -103", stackResult(-103), "200", 0, 103, 77, {"callmsg 21 103 (null)"}, 1, {}},
        {"stack -7", stackResult(-7), "200", 0, -7, 77, {"callmsg 21 -7 (null)"}, 1, {}},
        {"timed stack -7", stackResult(-7), "200", 5000, -1, 77, {}, 1, {}},
        {"untimed", noSetup, "200", 0, 0, 1, {}, 1, {}},
        {"timed connect",
         [](AgentCalls*, RecordingOverlay&) {
             sipstack::script::ScriptStack::Instance().SetAutoMode(true);
         },
         "200", 10000, 0, 1, {"inbound 1 100 200 4100"}, 1, {}},
        {"timed refusal",
         [](AgentCalls*, RecordingOverlay&) {
             // Scripted beforehand, since the timed dial keeps this thread inside SIP_MakeCall
             // until the refusal arrives.
             sipstack::script::ScriptStack::Instance().EmitAfterMakeCall(EVT_CALL_DISCONNECTED,
                                                                         486);
         },
         "200", 10000, 486, 77, {"disconnect 1 486"}, 1, {}},
    };
    for (const DialCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a new agent on a reset stack, so ids start at 1 again and no scripted
        // result of the row before remains.
        SIP_Destruct();
        Stack().Reset();
        m_overlay.calleeResult = 0;
        m_overlay.relayResult = 0;
        Start();
        CallbackRecorder::Instance().Clear();
        // m_overlay is not renewed between rows and its record keeps growing, so the SendToSN
        // calls made so far are counted here and skipped in the comparison.
        size_t toSNBefore = m_overlay.Count("SendToSN");
        row.setup(this, m_overlay);
        int callId = 77;
        EXPECT_EQ(SIP_MakeCall("100", row.dnis, &callId, row.timeout), row.result);
        EXPECT_EQ(callId, row.callId);
        EXPECT_EQ(Delivered(), row.callbacks);
        EXPECT_EQ(Stack().Count("make_call"), row.dials);
        Lines toSN;
        for (const std::string& call : m_overlay.Calls())
            if (call.rfind("SendToSN", 0) == 0) toSN.push_back(call);
        EXPECT_EQ(Lines(toSN.begin() + static_cast<long>(toSNBefore), toSN.end()), row.toSN);
        EXPECT_EQ(SIP_Destruct(), 0);
    }
}

TEST_F(AgentCalls, LookUpFailurePlaysNoToneAndDialsToTheContactWithTheMediaMode) {
    m_overlay.calleeResult = 404;
    int callId = 0;
    SIP_MakeCall("100", "200", &callId, 0);
    EXPECT_TRUE(m_tones.Events().empty());
    m_overlay.calleeResult = 0;
    SIP_SetSupportVideo(0);
    ASSERT_EQ(SIP_MakeCall("100", "200", &callId, 0), 0);
    auto dial = Stack().Calls("make_call").at(0);
    EXPECT_EQ(dial.args, (Lines{"sip:200@127.0.0.1:5062", "0"}));
    EXPECT_EQ(CCallManager::Called(), "200");
    EXPECT_EQ(SIP_MakeCall("100", "300", &callId, 0), 108);
}

// A disconnect callback that dials again at once (as an application redialling on the end).
std::atomic<int> g_redialResult{-99};
// Records the end first and then dials from within the callback, so SIP_MakeCall is entered while
// the end of the old call is still being told. The initial -99 of g_redialResult is no expected
// result, so a callback that did not run shows up.
void RedialOnEnd(int callId, int reason) {
    RecordDisconnect(callId, reason);
    int newId = 0;
    g_redialResult = SIP_MakeCall("100", "200", &newId, 0);
}

TEST_F(AgentCalls, ACallPlacedWhenTheEndIsToldIsNotASecondCall) {
    SIP_Destruct();
    Stack().Reset();
    // The disconnect callback is handed over in the configuration, so the fixture's agent has to
    // go and a new one is constructed with RedialOnEnd.
    SipAgentCfg cfg = ValidCfg();
    cfg.disconnect = &RedialOnEnd;
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    CallbackRecorder::Instance().Clear();
    int callId = 0;
    ASSERT_EQ(SIP_MakeCall("100", "200", &callId, 0), 0);
    const int first = CCallManager::Current()->CurrentCallHandle();
    ASSERT_GT(first, 0);
    Stack().RemoteHangup(first, 486);
    EXPECT_EQ(Delivered(), (Lines{"disconnect 1 486"}));
    EXPECT_EQ(g_redialResult.load(), 0);
    // A handle of 0 would mean that handling the old end wiped out the call dialled inside it.
    // Together with the result 0, not the 108 of a second call, this shows that the old call is
    // forgotten before the callback runs.
    EXPECT_GT(CCallManager::Current()->CurrentCallHandle(), first);  // the new call stays
}

// When nobody answers within the limit of 20, the dial returns -5, leaves the caller's id as it
// was and hangs up the handle it had dialled.
TEST_F(AgentCalls, TimedDialThatNobodyAnswersIsHungUp) {
    int callId = 5;
    EXPECT_EQ(SIP_MakeCall("100", "200", &callId, 20), -5);
    EXPECT_EQ(callId, 5);
    EXPECT_EQ(FirstArgs("hangup_call"), (Lines{std::to_string(Stack().LastHandle())}));
}

// The failed dial belongs to the first manager. After the restart the count begins anew, so the
// next call gets id 1, and the answer emitted on handle 1 reaches the application with that id.
TEST_F(AgentCalls, IdsOfFailedDialsAreSkippedAndEventsCarryTheNewId) {
    Stack().SetResult("make_call", -103);
    int callId = 0;
    SIP_MakeCall("100", "200", &callId, 0);
    SIP_Destruct();
    Stack().Reset();
    Start();
    CallbackRecorder::Instance().Clear();
    ASSERT_EQ(SIP_MakeCall("100", "200", &callId, 0), 0);
    EXPECT_EQ(callId, 1);  // a fresh manager counts from 1 again
    Stack().RemoteAnswer(1);
    EXPECT_EQ(Delivered(), (Lines{"inbound 1 100 200 4100"}));
}

// The first try fails in the stack and must leave the call answerable; the second succeeds; the
// third returns 0 without asking the stack again, hence two recorded calls for three tries. The id
// 9 is not the call's own, yet the current call is answered.
TEST_F(AgentCalls, AnswerOnceAndRetryAfterAFailure) {
    int handle = Stack().IncomingCall("alice");
    Delivered();
    Stack().SetResult("answer_call", -1);
    EXPECT_EQ(SIP_AnswerCall(9, 0), -1);
    Stack().SetResult("answer_call", 0);
    EXPECT_EQ(SIP_AnswerCall(9, 0), 0);
    EXPECT_EQ(SIP_AnswerCall(9, 0), 0);
    EXPECT_EQ(FirstArgs("answer_call"), (Lines{std::to_string(handle), std::to_string(handle)}));
}

TEST_F(AgentCalls, TimedAnswerReturnsTheCallResult) {
    Stack().SetAutoMode(true);
    Stack().IncomingCall("alice");
    Delivered();
    EXPECT_EQ(SIP_AnswerCall(1, 10000), 0);
}

TEST_F(AgentCalls, HangupWithoutACallStillResumesRelayDetection) {
    EXPECT_EQ(SIP_HangupCall(1, 0), 0);
    EXPECT_EQ(m_overlay.Calls(), (Lines{"SetDetectContinue 1"}));
    EXPECT_EQ(Stack().Count("hangup_call"), 0u);
}

TEST_F(AgentCalls, EndOfAnUntimedHangupReachesTheCaller) {
    int handle = Stack().IncomingCall("alice");
    Delivered();
    CallbackRecorder::Instance().Clear();
    EXPECT_EQ(SIP_HangupCall(1, 0), 0);
    // An untimed hang-up gives up the handle at once; the end that the stack reports later must
    // still be matched to id 1.
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);
    Stack().Emit(handle, EVT_CALL_DISCONNECTED, 0);
    EXPECT_EQ(Delivered(), (Lines{"disconnect 1 0"}));
}

TEST_F(AgentCalls, TimedHangupWaitsForTheEnd) {
    Stack().SetAutoMode(true);
    Stack().IncomingCall("alice");
    Delivered();
    EXPECT_EQ(SIP_HangupCall(1, 10000), 0);
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);
}

TEST_F(AgentCalls, HoldAndDtmf) {
    EXPECT_EQ(SIP_HoldCall(1, 1), -1);
    EXPECT_EQ(SIP_SendDTMF(1, "12#", 3), -1);
    int handle = Stack().IncomingCall("alice");
    Delivered();
    EXPECT_EQ(SIP_HoldCall(1, 1), 0);
    EXPECT_EQ(SIP_HoldCall(1, 256), 0);  // the low byte is 0: resume
    EXPECT_EQ(FirstArgs("hold_call"), (Lines{std::to_string(handle)}));
    EXPECT_EQ(FirstArgs("resume_call"), (Lines{std::to_string(handle)}));
    // The length has to match the text: 2 for the three characters "12#" is a bad argument (-3),
    // unlike the missing call above (-1).
    EXPECT_EQ(SIP_SendDTMF(1, "12#", 2), -3);
    EXPECT_EQ(SIP_SendDTMF(1, nullptr, 0), -3);
    EXPECT_EQ(SIP_SendDTMF(1, "12#", 3), 0);
    EXPECT_EQ(Stack().Calls("send_dtmf").at(0).args.at(1), "12#");
}

TEST_F(AgentCalls, PlayFileExports) {
    EXPECT_EQ(SIP_StartPlayFile(1, nullptr), -3);
    EXPECT_EQ(SIP_StartPlayFile(1, "a.wav"), 0);
    EXPECT_EQ(SIP_StopPlayFile(1), 0);
    EXPECT_EQ(Stack().Count("start_play_file"), 1u);
    EXPECT_EQ(Stack().Count("stop_play_file"), 1u);
}

TEST_F(AgentCalls, RegisterBounds) {
    struct Row {
        int expire, interval, result;
        const char* line;
    };
    // Both limits are tried on each side: the expire time runs from 30 to 3600 and the keep-alive
    // interval from 1 to 120. A negative expire time is reported by another line than one that is
    // merely too small.
    const std::vector<Row> rows = {
        {29, 60, -3, "Expire seconds error in SIP_Register."},
        {30, 60, 0, nullptr},
        {3600, 60, 0, nullptr},
        {3601, 60, -3, "Expire seconds error in SIP_Register."},
        {60, 0, -3, "KeepAliveInterval seconds error in SIP_Register."},
        {60, 1, 0, nullptr},
        {60, 120, 0, nullptr},
        {60, 121, -3, "KeepAliveInterval seconds error in SIP_Register."},
        {-1, 60, -3, "Bad argument in SIP_Register."},
    };
    LogTail log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expire * 1000 + row.interval);
        EXPECT_EQ(SIP_Register("300", "regPassw0rd", row.expire, 0, 1, 1, row.interval),
                  row.result);
        if (row.line) {
            EXPECT_TRUE(log.Saw(row.line));
        }
    }
    EXPECT_EQ(SIP_Register(nullptr, "p", 60, 0, 1, 1, 60), -3);
    auto reg = Stack().Calls("register_phone");
    ASSERT_EQ(reg.size(), 4u);
    EXPECT_EQ(reg[0].args,
              (Lines{"300", "300", "regPassw0rd", "0", "127.0.0.1", "5060", "30"}));
    EXPECT_EQ(CCallManager::UserNum(), "300");
    for (const std::string& line : log.NewLines())
        EXPECT_EQ(line.find("regPassw0rd"), std::string::npos) << line;
}

TEST_F(AgentCalls, TonesFollowTheCall) {
    int callId = 0;
    ASSERT_EQ(SIP_MakeCall("100", "200", &callId, 0), 0);
    Stack().RemoteRing(1);
    Delivered();
    Stack().RemoteAnswer(1);
    Delivered();
    EXPECT_EQ(m_tones.Events(),
              (Lines{"stop", "play dial.wav", "stop", "play ringback.wav", "stop"}));
    SIP_HangupCall(callId, 0);
    EXPECT_EQ(m_tones.Events().back(), "stop");
}

TEST_F(AgentCalls, ToneTable) {
    struct Row {
        const char* name;
        std::function<void(AgentCalls*)> act;
        Lines tones;
    };
    const std::vector<Row> rows = {
        {"failed dial",
         [](AgentCalls* t) {
             t->Stack().SetResult("make_call", -103);
             int id = 0;
             SIP_MakeCall("100", "200", &id, 0);
         },
         {"stop", "play dial.wav", "stop"}},
        {"incoming then remote end",
         [](AgentCalls* t) {
             int h = t->Stack().IncomingCall("alice");
             t->Stack().RemoteHangup(h);
             t->Delivered();
         },
         {"stop", "play ring.wav", "stop"}},
        {"incoming then hang-up",
         [](AgentCalls* t) {
             t->Stack().IncomingCall("alice");
             t->Delivered();
             SIP_HangupCall(1, 0);
         },
         {"stop", "play ring.wav", "stop"}},
        {"ring-back on 4104",
         [](AgentCalls* t) {
             int id = 0;
             SIP_MakeCall("100", "200", &id, 0);
             int h = CCallManager::Current()->CurrentCallHandle();
             t->Stack().RemoteRing(h);
             t->Stack().RemoteHangup(h, 486);
             t->Delivered();
         },
         {"stop", "play dial.wav", "stop", "play ringback.wav", "stop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SIP_Destruct();
        Stack().Reset();
        Start();
        RecordingTones tones;
        AgentSeams::Install(static_cast<ITonePlayer*>(&tones));
        row.act(this);
        EXPECT_EQ(tones.Events(), row.tones);
        // `tones` goes out of scope at the end of the row, so the fixture's player is put back
        // before the agent is destructed; otherwise a pointer to a dead object would stay
        // installed.
        AgentSeams::Install(static_cast<ITonePlayer*>(&m_tones));
        EXPECT_EQ(SIP_Destruct(), 0);
    }
}

TEST_F(AgentCalls, ZeroToneFilePlaysNothingAndLogsNothing) {
    EXPECT_EQ(SIP_SetRingingFile(nullptr), -3);
    EXPECT_EQ(SIP_SetRingingFile("0ff.wav"), 0);
    // A player that refuses makes an attempt to play show up: a file name starting with 0 must
    // lead to the stop alone, with no failure logged.
    m_tones.refuse = true;
    LogTail log;
    Stack().IncomingCall("alice");
    Delivered();
    EXPECT_EQ(m_tones.Events(), (Lines{"stop"}));
    for (const std::string& line : log.NewLines())
        EXPECT_EQ(line.find("Fail to PlayRingTone"), std::string::npos);
    EXPECT_EQ(SIP_SetDailtoneFile("other.wav"), 0);
    EXPECT_EQ(CCallManager::Current()->ToneFile(0), "other.wav");
}

// Every sleep of the auto-answer worker waits here until the test releases it.
class SleepGate {
public:
    // Runs on the worker. The duration is recorded and announced before the wait, so the test can
    // see which sleep the worker is in while it is held there. The result is true, as from a
    // Sleeper::SleepFor that was not stopped.
    bool Sleep(std::chrono::milliseconds duration) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_seen.push_back(static_cast<int>(duration.count()));
        // notify_all, because the worker and the test wait on the same condition variable for
        // different things.
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open || m_releases > 0; });
        // Each Release pays for one sleep, and one given early is kept for the next; an open gate
        // uses none up.
        if (!m_open) --m_releases;
        return true;
    }
    // Waits until `count` sleeps began; returns their durations.
    std::vector<int> WaitForSleeps(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // After 10 seconds the list is returned as it is, so a worker that does not sleep cannot
        // hang the test.
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
        return m_seen;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_releases;
        m_cv.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_seen;
    int m_releases = 0;
    bool m_open = false;
};

// Adds an auto-answer worker with a delay of 700 whose sleeps go through m_gate. Tests move it
// step by step: once the next sleep has begun, what the worker does before it is done and can be
// checked without a race.
class AgentAutoAnswer : public AgentCalls {
protected:
    AgentAutoAnswer() {
        CAutoAnswerThread::Instance().SetSleepFunction(
            [this](std::chrono::milliseconds d) { return m_gate.Sleep(d); });
        EXPECT_EQ(SIP_SetAutoAnswer(1, 700), 0);
    }
    ~AgentAutoAnswer() override {
        // The gate opens first, or the worker could still be held in Sleep when Shutdown is
        // called. The sleep function is cleared last; it captures this fixture, while the
        // CAutoAnswerThread instance outlives it.
        m_gate.Open();
        CAutoAnswerThread::Instance().Shutdown();
        CAutoAnswerThread::Instance().SetSleepFunction(nullptr);
    }
    SleepGate m_gate;
};

TEST_F(AgentAutoAnswer, AnswersOnceAfterTheDelay) {
    int handle = Stack().IncomingCall("alice");
    Delivered();
    EXPECT_EQ(m_gate.WaitForSleeps(1), (std::vector<int>{700}));
    EXPECT_EQ(Stack().Count("answer_call"), 0u);
    m_gate.Release();
    // 700 is the delay before answering and 1000 the worker's next pass; that this sleep has begun
    // shows the answer is over.
    EXPECT_EQ(m_gate.WaitForSleeps(2), (std::vector<int>{700, 1000}));
    EXPECT_EQ(FirstArgs("answer_call"), (Lines{std::to_string(handle)}));
    EXPECT_EQ(CAutoAnswerThread::Instance().PendingTasks(), 0u);
}

TEST_F(AgentAutoAnswer, CallCancelledDuringTheDelayIsNotAnsweredTheNextIs) {
    int first = Stack().IncomingCall("alice");
    Delivered();
    m_gate.WaitForSleeps(1);
    Stack().RemoteHangup(first);
    Delivered();
    m_gate.Release();
    // Only when the second sleep begins has the worker gone past the point where it would have
    // answered; counting earlier would prove nothing.
    m_gate.WaitForSleeps(2);
    EXPECT_EQ(Stack().Count("answer_call"), 0u);
    int second = Stack().IncomingCall("bob");
    Delivered();
    m_gate.Release();  // the pass
    m_gate.WaitForSleeps(3);
    m_gate.Release();  // the delay
    m_gate.WaitForSleeps(4);
    EXPECT_EQ(FirstArgs("answer_call"), (Lines{std::to_string(second)}));
}

TEST_F(AgentAutoAnswer, FailedAutoAnswerHangsUpAndDelayBounds) {
    Stack().SetResult("answer_call", -1);
    int handle = Stack().IncomingCall("alice");
    Delivered();
    m_gate.WaitForSleeps(1);
    m_gate.Release();
    m_gate.WaitForSleeps(2);
    EXPECT_EQ(FirstArgs("hangup_call"), (Lines{std::to_string(handle)}));
    // The delay limit is inclusive: 9000 is taken, 9001 is refused.
    EXPECT_EQ(SIP_SetAutoAnswer(1, 9000), 0);
    EXPECT_EQ(SIP_SetAutoAnswer(1, 9001), -1);
}

}  // namespace
}  // namespace morvik::test
