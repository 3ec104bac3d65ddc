// The start-up against SIP_Destruct from another thread, one re-authentication at a time, and
// look-up waits that the answer ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "agent/CCallManager.h"
#include "agent/tests/OverlayAgentTest.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

class AgentStartupThreads : public OverlayAgentTest {};

// The waits double up to 32 s and then stay there: 2, 4, 8, 16, 32, 32, 32. The start-up runs on
// its own thread because SIP_Destruct has to end it from outside, which makes it return -1.
TEST_F(AgentStartupThreads, SignallingFailuresBackOffUntilDestructEndsThem) {
    Start();
    LogTail log;
    auto start = std::async(std::launch::async, [] { return SDK_VYNC_Start(); });
    auto& recorder = CallbackRecorder::Instance();
    ASSERT_TRUE(recorder.WaitFor(7));  // no signalling server is ever found
    ASSERT_EQ(SIP_Destruct(), 0);
    EXPECT_EQ(start.get(), -1);
    Lines waits = Tails(log, "try again after");
    ASSERT_GE(waits.size(), 7u);
    // More tries may fit in between the seventh callback and the destruct, so only the first seven
    // waits are compared.
    waits.resize(7);
    EXPECT_EQ(waits, (Lines{"try again after 2 second.", "try again after 4 second.",
                            "try again after 8 second.", "try again after 16 second.",
                            "try again after 32 second.", "try again after 32 second.",
                            "try again after 32 second."}));
    for (const std::string& line : Recorded())
        EXPECT_EQ(line, "callmsg 20 0 Get Signaling server failure.");
    EXPECT_TRUE(m_vyn.node.Published().empty());
    EXPECT_EQ(m_vyn.startRelayCalls, 0);
}

// Two callbacks prove that the back-off is under way. The result must be -1 from the destruct, not
// the join's 4, and the eight tries must not be used up.
TEST_F(AgentStartupThreads, DestructEndsAJoinBackOff) {
    m_vyn.joinResult = 4;
    Start();
    auto start = std::async(std::launch::async, [] { return SDK_VYNC_Start(); });
    ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
    ASSERT_EQ(SIP_Destruct(), 0);
    EXPECT_EQ(start.get(), -1);
    EXPECT_LT(m_vyn.joinCalls, 8);
    EXPECT_EQ(m_vyn.socketCalls, 0);
}

TEST_F(AgentStartupThreads, ReconnectedStartsOneReAuthenticationAtATime) {
    SipAgentCfg cfg = ValidCfg();
    cfg.nTokenAuthen = 1;
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    OfferSignalServer();
    ASSERT_EQ(SDK_VYNC_Start(), 0);
    ASSERT_EQ(SDK_UCS_Init(), 0);
    ASSERT_EQ(VYN_PubPresence(3), 0);
    // Holding the presence look-up keeps the first re-authentication unfinished while the second
    // reconnect arrives.
    m_vyn.HoldPresence(true);
    CCallManager::ReportVYNError(35);  // the presence server is looked up again: held
    ASSERT_TRUE(
        CallbackRecorder::Instance().WaitForLine("callmsg 18 0 VYNC Reconnected and Register OK."));
    CCallManager::ReportVYNError(35);
    EXPECT_TRUE(CCallManager::Current()->ReAuthenticating());
    m_vyn.HoldPresence(false);
    // Both flags have to drop, since the second reconnect may still be running when the held
    // re-authentication ends.
    while (CCallManager::Current()->ReAuthenticating() || CCallManager::Current()->Reconnecting())
        std::this_thread::yield();
    EXPECT_EQ(m_vyn.presenceCalls, 2);  // the start-up's and one re-authentication
    Lines texts;
    for (const SentMessage& sent : m_vyn.node.Sent()) texts.push_back(sent.text.substr(0, 4));
    // Each login is followed by a presence publication, so the second pair shows that the
    // re-authentication publishes the presence again.
    EXPECT_EQ(texts, (Lines{"UCS8", "UCS1", "UCS8", "UCS1"}));
}

TEST_F(AgentStartupThreads, LookupAnswersEndTheWaitBeforeItsTimeOut) {
    Ready();
    // Waits of 81 s and 74 s: only the answer, given on the fake's thread before or during
    // the wait, can end them within the bound below.
    ScopedTimeScale longWaits(10.0);
    // Well below both waits, so a look-up that merely timed out could not meet it.
    const auto bound = std::chrono::seconds(30);
    m_vyn.node.SetScript(
        "200",
        {{"{\"resource\":[{\"key\":\"200\",\"type\":\"sip\",\"value\":\"relay:udp:200@127.0.0.1:"
          "5062\"}]}",
          0, 0}});
    // Declared before the futures, so it is destroyed after them; a future from std::async waits
    // for its task when destroyed, and the task writes here.
    std::string contact;
    auto callee =
        std::async(std::launch::async, [&] { return Client().GetSipCallee("200", &contact); });
    ASSERT_EQ(callee.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(callee.get(), 0);
    EXPECT_EQ(contact, "200@127.0.0.1:5062");

    // The callee task has finished by now, so the contact can be passed to the second look-up.
    m_vyn.node.SetScript("{\"key\":\"conference\"}", {{"", 1, 0}});  // ends without a record
    auto conference =
        std::async(std::launch::async, [&] { return Client().GetSipConfer(&contact); });
    ASSERT_EQ(conference.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(conference.get(), -1);
}

}  // namespace
}  // namespace morvik::test
