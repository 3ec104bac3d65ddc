// The agent on the real SIP stack: a call from the SIP peer double rings, connects and ends
// through the caller's callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/CCallManager.h"
#include "agent/tests/AgentTestSupport.h"
#include "platform/sipstack/SipStack.h"
#include "testing/sippeer/SipPeerDouble.h"

namespace morvik::test {
namespace {

using lumavo::doubles::SipPeerDouble;

// Runs the agent on real SIP signalling over loopback against a peer double, once as the called
// side and once as the calling side. The callbacks come in asynchronously, so the tests wait for a
// recorded line before taking the step that depends on it. Overlay and tones still come from the
// fixture, which supplies the dialled contact and records the tones played.
class AgentRealStack : public AgentFixture {};

// A UDP socket bound to a system port of 127.0.0.1; the port (0 on failure).
int BindLoopbackUdp(int* fd) {
    *fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation, which makes bind pick a free one; getsockname then
    // reads back which it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 0;
    getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

TEST_F(AgentRealStack, APeerCallRingsConnectsAndEndsThroughTheCallbacks) {
    // Hold the configured port, so that the stack reports the port it took instead.
    int held = -1;
    SipAgentCfg cfg = ValidCfg();
    cfg.nLocalPort = BindLoopbackUdp(&held);
    ASSERT_GT(cfg.nLocalPort, 0);
    ASSERT_EQ(SIP_Construct(&cfg), 0);

    CallbackRecorder& recorder = CallbackRecorder::Instance();
    ASSERT_TRUE(recorder.WaitFor(1));
    // The settings hold the port really taken, not the configured one, so the peer must be pointed
    // at this value.
    int port = CCallManager::Current()->Settings().nLocalPort;
    EXPECT_NE(port, cfg.nLocalPort);
    EXPECT_EQ(Recorded()[0], "callmsg 2 0 " + std::to_string(port));

    SipPeerDouble peer("alice");
    peer.Invite("100", static_cast<uint16_t>(port),
                "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP 0\r\n");
    // The call has to be ringing before it is answered, because the current call handle is read on
    // the next line.
    ASSERT_TRUE(recorder.WaitForLine("inbound 1 alice 100 4098"));
    EXPECT_EQ(answer_call(CCallManager::Current()->CurrentCallHandle()), 0);
    ASSERT_TRUE(recorder.WaitForLine("inbound 1 alice 100 4100"));
    peer.Bye();
    ASSERT_TRUE(recorder.WaitForLine("disconnect 1 0"));
    // Comparing the whole list also proves the order and that no further callback came in between.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"callmsg 2 0 " + std::to_string(port),
                                                    "inbound 1 alice 100 4098",
                                                    "inbound 1 alice 100 4100", "disconnect 1 0"}));
    EXPECT_EQ(SIP_Destruct(), 0);
    // The socket is held until the agent is gone, so the configured port stays occupied throughout
    // the test.
    close(held);
}

TEST_F(AgentRealStack, ADialledCallRingsBackConnectsAndHangsUp) {
    SipPeerDouble peer("bob");
    // The overlay's look-up of the dialled number yields the peer's contact, which routes the call
    // to the double.
    m_overlay.calleeContact = peer.Contact();
    m_overlay.relayResult = 0;
    SipAgentCfg cfg = ValidCfg();
    int probe = -1;
    cfg.nLocalPort = BindLoopbackUdp(&probe);  // free again once closed
    close(probe);
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    CallbackRecorder& recorder = CallbackRecorder::Instance();
    recorder.Clear();

    int callId = 0;
    ASSERT_EQ(SIP_MakeCall("100", "200", &callId, 10000), 0);
    EXPECT_EQ(callId, 1);
    std::vector<std::string> lines = Recorded();
    // Looked up without waiting: the connected line must already be recorded when SIP_MakeCall
    // returns. A search is used because other lines may surround it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "inbound 1 100 200 4100"), lines.end());
    std::vector<std::string> tones = m_tones.Events();
    EXPECT_NE(std::find(tones.begin(), tones.end(), "play ringback.wav"), tones.end());
    // Ringback was played and the last tone event is a stop, so no tone runs on into the connected
    // call.
    EXPECT_EQ(tones.back(), "stop");
    EXPECT_EQ(SIP_HangupCall(callId, 0), 0);
    // Shows that the hang-up reached the other side as a BYE, not just the local callback.
    EXPECT_EQ(peer.WaitForRequest("BYE").method, "BYE");
    ASSERT_TRUE(recorder.WaitForLine("disconnect 1 0"));
    EXPECT_EQ(SIP_Destruct(), 0);
}

}  // namespace
}  // namespace morvik::test
