// The agent on the scripted stack with the real overlay adapter over the in-process overlay fake.
#pragma once

#include "agent/overlay/CVYNClient.h"
#include "agent/tests/FakeVYN.h"
#include "agent/tests/ScriptedAgentTest.h"

namespace morvik::test {

class OverlayAgentTest : public AgentTest {
protected:
    OverlayAgentTest() {
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(&m_vyn);
        AgentSeams::Install(static_cast<IVYNClient*>(nullptr));
    }
    ~OverlayAgentTest() override {
        SIP_Destruct();
        m_vyn.thread.Drain();
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(nullptr);
    }
    CVYNClient& Client() { return CVYNClient::Instance(); }
    // The signalling server as a look-up of "SignalTraverser" finds it.
    void OfferSignalServer() {
        m_vyn.node.SetAnswers("SignalTraverser", {"{\"resource\":[{\"key\":\"SignalTraverser\","
                                                  "\"value\":\"udp:127.0.0.1:3478\"}]}"});
    }
    // SIP_Construct, SDK_VYNC_Init and SDK_VYNC_Start with a signalling server.
    void Ready() {
        Start();
        OfferSignalServer();
        ASSERT_EQ(SDK_VYNC_Init(), 0);
        ASSERT_EQ(SDK_VYNC_Start(), 0);
        ASSERT_TRUE(m_vyn.thread.Drain());
        CallbackRecorder::Instance().Clear();
    }
    // Lines of `log` that contain `part`, from `part` on.
    static std::vector<std::string> Tails(LogTail& log, const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& line : log.NewLines())
            if (size_t at = line.find(part); at != std::string::npos)
                found.push_back(line.substr(at));
        return found;
    }

    FakeVYNImports m_vyn;
};

}  // namespace morvik::test
