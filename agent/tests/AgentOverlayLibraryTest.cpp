// The adapter on the overlay client library itself (the binding libMorvik.so installs), against
// the super-node double run as its own program: the framework starts and the join reaches the
// double through the import seam; the node handed out is the library's live one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/LibraryVYNImports.h"
#include "agent/tests/AgentTestSupport.h"
#include "agent/tests/HeldUdpPort.h"
#include "api/VYNClient.h"
#include "testing/process/ChildProcess.h"

namespace morvik::test {
namespace {

using lumavo::doubles::ChildProcess;

class AgentOverlayLibrary : public AgentFixture {
protected:
    AgentOverlayLibrary() {
        CVYNClient::Instance().ResetForTest();
        InstallLibraryVYNImports();
    }
    ~AgentOverlayLibrary() override {
        destroyVYNFramework();
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(nullptr);
        m_sn.Terminate();
    }

    // The port of the double's bootstrap node ("bootstrap 127.0.0.1:<port>"); 0 when none came.
    int BootstrapPort() {
        const std::string line = m_sn.WaitForPrefix("bootstrap ");
        const size_t colon = line.rfind(':');
        return colon == std::string::npos ? 0 : std::stoi(line.substr(colon + 1));
    }
    // Waits for the double's line of a request of `method` received from 127.0.0.1:`port`.
    bool SawRequest(const std::string& method, uint16_t port) {
        const std::string from = "127.0.0.1:" + std::to_string(port) + " class=0 ";
        const std::string what = "method=" + method + " ";
        return !m_sn.WaitForLine([&](const std::string& line) {
                        return line.rfind("<- ", 0) == 0 && line.find(from) != std::string::npos &&
                               line.find(what) != std::string::npos;
                    })
                    .empty();
    }

    ChildProcess m_sn{{VYN_SUPERNODE_PATH}};
};

TEST_F(AgentOverlayLibrary, TheFrameworkStartsAndTheJoinReachesTheSuperNode) {
    ASSERT_TRUE(m_sn.Running());
    const int bootPort = BootstrapPort();
    ASSERT_GT(bootPort, 0);

    HeldUdpPort held;
    ASSERT_GT(held.Port(), 0);
    EXPECT_EQ(VYNImports().initVYNFramework("127.0.0.1", held.Port(), nullptr, 0, nullptr), 0);

    CVYNClient& client = CVYNClient::Instance();
    ASSERT_EQ(client.Join("127.0.0.1", bootPort, "alice", "s3cr3tPw", "", false), 0);
    VYNFramework::IDHTNode* node = client.Node();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetLocalName().name, "alice");
    const VYNFramework::PeerAddress local = node->GetLocalAddress();
    EXPECT_STREQ(local.address.udp_ip, "127.0.0.1");
    EXPECT_NE(local.address.udp_port, held.Port());
    EXPECT_TRUE(SawRequest("Authenticate", local.address.udp_port));

    client.Leave();
    EXPECT_TRUE(SawRequest("Leave", local.address.udp_port));
}

// The whole overlay start-up on the library and the real stack, with a signalling server among
// the double's records: both contacts are published, the SIP contact's answer registers, and a
// look-up of the own number finds the published contact.
class AgentOverlayStartupLibrary : public AgentFixture {
protected:
    AgentOverlayStartupLibrary() {
        Sleeper::SetTimeScale(1.0);  // the look-ups wait for real answers in real time
        CVYNClient::Instance().ResetForTest();
        InstallLibraryVYNImports();
        AgentSeams::Install(static_cast<IVYNClient*>(nullptr));
    }
    ~AgentOverlayStartupLibrary() override {
        SIP_Destruct();
        destroyVYNFramework();
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(nullptr);
        m_sn.Terminate();
        Sleeper::SetTimeScale(0.001);  // the scale of the other agent tests
    }

    ChildProcess m_sn{
        {VYN_SUPERNODE_PATH, "--put", "SignalTraverser", "signal-1", "udp:127.0.0.1:3478"}};
};

TEST_F(AgentOverlayStartupLibrary, StartPublishesRegistersAndTheContactIsFound) {
    ASSERT_TRUE(m_sn.Running());
    const std::string line = m_sn.WaitForPrefix("bootstrap ");
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos);
    HeldUdpPort held;
    SipAgentCfg cfg = ValidCfg();
    cfg.nBootPort = std::stoi(line.substr(colon + 1));
    cfg.nLocalVYNPort = held.Port();
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    ASSERT_EQ(SDK_VYNC_Init(), 0);
    ASSERT_EQ(SDK_VYNC_Start(), 0);
    EXPECT_TRUE(CallbackRecorder::Instance().WaitForLine("register 0"));
    std::string contact;
    EXPECT_EQ(CVYNClient::Instance().GetSipCallee("100", &contact), 0);
    EXPECT_EQ(contact.rfind("100@127.0.0.1:", 0), 0u) << contact;
    EXPECT_EQ(CVYNClient::Instance().GetSipCallee("101", &contact), 404);
}

}  // namespace
}  // namespace morvik::test
