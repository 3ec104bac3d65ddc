// Call exports from three threads while stack events and overlay callbacks arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "agent/CCallManager.h"
#include "agent/overlay/CVYNClient.h"
#include "agent/tests/FakeVYN.h"
#include "agent/tests/ScriptedAgentTest.h"

namespace morvik::test {
namespace {

// Calls the agent's exports from three threads while a fourth thread feeds it stack events and
// overlay callbacks, so that all of them overlap on one manager. Export results are ignored
// because they depend on timing. What counts is that each thread ends and that SIP_Destruct still
// returns 0 afterwards.
class AgentCallsThreads : public AgentTest {};

TEST_F(AgentCallsThreads, ExportsEventsAndOverlayCallbacksTogether) {
    FakeVYNImports vyn;
    InstallVYNImports(&vyn);
    CVYNClient::Instance().ResetForTest();
    m_overlay.relayResult = 0;
    Stack().SetAutoMode(true);
    Start();
    std::atomic<bool> stop{false};
    auto caller = [&](int kind) {
        for (int i = 0; i < 60; ++i) {
            int callId = 0;
            // The kind offset makes the threads start on different exports: at i = 0 they make,
            // answer and hang up a call.
            switch ((i + kind) % 5) {
            case 0: SIP_MakeCall("100", "200", &callId, 0); break;
            case 1: SIP_AnswerCall(1, 0); break;
            case 2: SIP_HangupCall(1, 0); break;
            case 3: SIP_HoldCall(1, i & 1); break;
            default:
                VYN_PubPresence(i);
                SIP_SetSpeakerVolume(i);
                break;
            }
        }
    };
    std::thread events([&] {
        CDHTApplication app;
        std::string text = "a short message for you";
        while (!stop.load()) {
            int handle = Stack().IncomingCall("alice");
            Stack().RemoteHangup(handle);
            // The task copies text but only refers to app, so it has to run before app leaves
            // scope.
            vyn.thread.Post([&app, text] {
                app.OnMessage(1000, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                              nullptr, nullptr);
                app.OnError(37, "", 0, nullptr, nullptr);
            });
            Stack().Drain();
            vyn.thread.Drain();
        }
    });
    std::thread a(caller, 0), b(caller, 1), c(caller, 2);
    a.join();
    b.join();
    c.join();
    // Raised only after the callers have joined, so events keep arriving during all their calls.
    stop.store(true);
    events.join();
    EXPECT_EQ(SIP_Destruct(), 0);
    // vyn is a local object, so it is uninstalled before it goes away.
    InstallVYNImports(nullptr);
}

}  // namespace
}  // namespace morvik::test
