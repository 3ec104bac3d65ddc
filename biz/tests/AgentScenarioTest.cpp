// The SIP-client service on the call agent itself: the agent core (what libMorvik.so holds) linked
// into the test on the scripted SIP stack, with the overlay library as libMorvik binds it, against
// the super-node, presence, relay and HTTP doubles on 127.0.0.1. The agent's calls reach it through
// the service's table of the 24 agent calls, installed with the linked exports (libMorvik.so
// itself carries the real SIP stack).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "agent/SipAgent.h"
#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/LibraryVYNImports.h"
#include "agent/overlay/SipContact.h"
#include "agent/tests/HeldUdpPort.h"
#include "api/VYNClient.h"
#include "biz/Agent/AgentCalls.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "biz/tests/NoticeRecorder.h"
#include "platform/sipstack/script/ScriptStack.h"
#include "protocol/Method.h"
#include "testing/http/HttpServiceDouble.h"
#include "testing/presence/PresenceServerDouble.h"
#include "testing/relay/RelayDouble.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using lumavo::doubles::PresenceServerDouble;
using lumavo::doubles::RelayDouble;
using lumavo::doubles::SuperNodeDouble;
using morvik::test::HeldUdpPort;
using sipstack::script::ScriptStack;

// The linked agent's exports, in the table's order.
const AgentCalls kLinkedAgent = {
    &SIP_InitCfg,          &SIP_Construct,        &SIP_Destruct,       &SIP_Register,
    &SIP_MakeCall,         &SIP_AnswerCall,       &SIP_HangupCall,     &SIP_SetSpeakerVolume,
    &SIP_GetSpeakerVolume, &SIP_GetWebCamList,    &SIP_SetVideoSetting, &SIP_SetCodecSetting,
    &SIP_SetAudioSetting,  &SIP_SetSupportVideo,  &SIP_LocalVideoOpen, &VYN_PubPresence,
    &VYN_SubPresence,      &SDK_VYNC_Init,        &SDK_VYNC_Start,     &SDK_VYNC_Try_Start,
    &SDK_UCS_Init,         &Get_Rtp_Cfg,          &Get_RTPP_Cfg,       &SendShortMsg,
};

constexpr const char* kOwnNumber = "66000001";
constexpr const char* kPeerNumber = "66000002";
constexpr int kShortMessageId = 1000;

class AgentScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(m_sn.Ready());
        ASSERT_TRUE(m_ucs.Ready());
        ASSERT_TRUE(m_relay.Ready());
        ASSERT_GT(m_sip.Port(), 0);
        ASSERT_GT(m_vyn.Port(), 0);
        for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node)
            m_sn.Script(node, VYNFramework::METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
        m_sn.Put("SignalTraverser", "signal-1", "udp:127.0.0.1:3478");
        m_sn.Put("MediaTraverser", "relay-1", m_relay.PublishedItem("BJ", "DIANXIN", 9000));
        m_ucs.PublishIn(m_sn, "ucs-1");
        // The peer's SIP contact, as its agent publishes it.
        m_sn.Put(kPeerNumber, "peer-2",
                 morvik::ContactRecord(kPeerNumber, "sip", 3600, "127.0.0.1", 4000,
                                       std::string(kPeerNumber) + "@127.0.0.1:5062"));
        // The service parameters of the login name the super node's bootstrap node.
        m_http.SetBootstrap("127.0.0.1", m_sn.Port(SuperNodeDouble::kBootstrap));

        m_dir = biztest::UseFreshHome("AgentScenario");
        // What an installation's settings file gives the agent; the bootstrap node comes with the
        // login.
        std::ofstream(m_dir + "/home/VivEderi.ini", std::ios::binary)
            << "[VIVEDERI]\nDomainIP=127.0.0.1\nDomainPort=5060\nOutboundProxyIP=127.0.0.1\n"
               "OutboundProxyPort=5060\nLocalIP=127.0.0.1\nLocalPort="
            << m_sip.Port() << "\n[VYNP]\nLocalVYNPort=" << m_vyn.Port() << "\nTokenAuthen=1\n";

        Stack().Reset();
        morvik::CVYNClient::Instance().ResetForTest();
        morvik::InstallLibraryVYNImports();  // libMorvik.so does this when it loads
        SetAgentCalls(&kLinkedAgent);
        ASSERT_EQ(InitServices(), 0);
        biztest::PointServicesAt(m_http.BaseUrl());
        m_http.AddAccount(HttpServiceDouble::MakeAccount(kOwnNumber, "13800138001", "pw1"));
        m_http.AddAccount(HttpServiceDouble::MakeAccount(kPeerNumber, "13800138002", "pw2"));
        Json::Value order;
        order["orderId"] = "o1";
        order["serviceId"] = "Service002";
        order["orderExpireTime"] = 1800000000000.0;
        m_http.AddOrder(kOwnNumber, order);
        m_notices.RegisterAll(*GetNoticeSvc());
        m_service = GetSIPClientSvc();
        ASSERT_NE(m_service, nullptr);
    }
    void TearDown() override {
        UnInitServices();  // stops the agent (SIP_Destruct)
        destroyVYNFramework();
        morvik::CVYNClient::Instance().ResetForTest();
        morvik::InstallVYNImports(nullptr);
        SetAgentCalls(nullptr);
        biztest::ResetServiceSettings();
    }

    static ScriptStack& Stack() { return ScriptStack::Instance(); }
    // The `index`-th notice of `type`, waiting up to a minute (the overlay start-up runs in real
    // time).
    const Notice* Await(int type, size_t index = 0) {
        const Notice* notice = nullptr;
        for (int tries = 0; tries < 6 && !notice; ++tries) notice = m_notices.Wait(type, index);
        return notice;
    }
    // The one live call of the stack (handles are never reused); 0 when none.
    static int LiveCall() {
        for (int handle = 1; handle < 10000; ++handle)
            if (Stack().Live(handle)) return handle;
        return 0;
    }
    // Polls the agent until its relay manager offers a relay (no event tells it).
    static bool WaitForRelays() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            RelayServerInfo relays[4];
            int count = 4;
            if (Get_RelayServer(relays, &count) != 0 && count > 0) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Fetches of new messages among `requests`.
    static size_t MessageFetches(const std::vector<HttpServiceDouble::Request>& requests) {
        size_t fetches = 0;
        for (const auto& request : requests)
            fetches += request.path == HttpServiceDouble::kMessagePath &&
                       request.Service() == "getNewMsgs";
        return fetches;
    }
    size_t MessageFetches() { return MessageFetches(m_http.Requests()); }
    bool WaitForMessageFetches(size_t count) {
        for (;;) {
            const auto requests = m_http.Requests();
            if (MessageFetches(requests) >= count) return true;
            if (!m_http.WaitForRequests(requests.size() + 1)) return false;
        }
    }

    SuperNodeDouble m_sn;
    PresenceServerDouble m_ucs;
    RelayDouble m_relay{"127.0.0.2"};
    HttpServiceDouble m_http;
    HeldUdpPort m_sip;
    HeldUdpPort m_vyn;
    biztest::LogLines m_log;
    biztest::NoticeRecorder m_notices;
    ISIPClientService* m_service = nullptr;
    std::string m_dir;
};

TEST_F(AgentScenarioTest, StartCallsAnswersAndAShortMessage) {
    ASSERT_EQ(GetAccountSvc()->Login("13800138001", "pw1", 0, 0), 0);
    ASSERT_NE(Await(NOTICE_LOGIN_SUCCESS), nullptr);
    ASSERT_NE(Await(NOTICE_ORDER_LIST_SUCCESS), nullptr);
    ASSERT_TRUE(WaitForMessageFetches(2));  // the login's fetches of cards and pictures
    m_ucs.AddAccount({kOwnNumber, "pw1", m_http.TokenOf(kOwnNumber), "uid-1", true});

    // Start: construct, join, publish, register, token login.
    EXPECT_EQ(m_service->Start("13800138001", "pw1", 7, 9), 1);
    const Notice* started = Await(NOTICE_SIP_START_RESULT);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->code, 0);
    EXPECT_EQ(started->text, "");
    EXPECT_TRUE(m_ucs.WaitFor(8, 1));
    EXPECT_TRUE(m_log.WaitFor("[RegisterDone] result:0"));
    ASSERT_TRUE(WaitForRelays());

    // A call the peer answers, then hangs up.
    ASSERT_EQ(m_service->MakeCall(kPeerNumber), 0);
    const Notice* dialled = Await(NOTICE_MAKE_CALL_RESULT);
    ASSERT_NE(dialled, nullptr);
    EXPECT_EQ(dialled->code, 0);
    const std::vector<sipstack::script::RecordedCall> dials = Stack().Calls("make_call");
    ASSERT_EQ(dials.size(), 1u);
    EXPECT_EQ(dials[0].args.at(0), std::string(kPeerNumber) + "@127.0.0.1:5062");
    const int first = LiveCall();
    ASSERT_GT(first, 0);
    Stack().RemoteRing(first);
    Stack().RemoteAnswer(first);
    const Notice* connected = Await(NOTICE_CALL_CONNECTED);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->text, kPeerNumber);
    EXPECT_EQ(m_service->GetCallState(), 3);
    Stack().RemoteHangup(first, 0);
    const Notice* ended = Await(NOTICE_CALL_DISCONNECTED);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->value, 0);
    EXPECT_EQ(ended->text, "");

    // A busy peer.
    ASSERT_EQ(m_service->MakeCall(kPeerNumber), 0);
    const Notice* second = Await(NOTICE_MAKE_CALL_RESULT, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->code, 0);
    const int busy = LiveCall();
    ASSERT_GT(busy, first);
    Stack().RemoteHangup(busy, 486);
    const Notice* refused = Await(NOTICE_CALL_DISCONNECTED, 1);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->value, 486);
    EXPECT_EQ(refused->text, "被叫忙,请稍候再拨打");

    // An incoming call, answered, then hung up here.
    Stack().SetAutoMode(true);  // the answer connects, the hang-up ends
    Stack().IncomingCall(kPeerNumber);
    const Notice* incoming = Await(NOTICE_CALL_INCOMING);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->text, kPeerNumber);
    EXPECT_EQ(m_service->AnswerCall(), 0);
    const Notice* answered = Await(NOTICE_ANSWER_RESULT);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->code, 0);
    const Notice* talking = Await(NOTICE_CALL_CONNECTED, 1);
    ASSERT_NE(talking, nullptr);
    EXPECT_EQ(talking->text, kPeerNumber);
    EXPECT_EQ(m_service->HangupCall(), 0);
    const Notice* hungUp = Await(NOTICE_HANGUP_RESULT);
    ASSERT_NE(hungUp, nullptr);
    EXPECT_EQ(hungUp->code, 0);
    ASSERT_NE(Await(NOTICE_CALL_DISCONNECTED, 2), nullptr);

    // A short message through the overlay wakes the message service, which fetches.
    const std::vector<PresenceServerDouble::Text> texts = m_ucs.Texts();
    ASSERT_FALSE(texts.empty());
    const size_t fetches = MessageFetches();
    m_sn.SendCustomMessage(SuperNodeDouble::kRemotePeer, texts.back().ip, texts.back().port,
                           "SM3:视频邀请", kShortMessageId, std::string("vynp:") + kOwnNumber);
    const Notice* message = Await(NOTICE_AGENT_MESSAGE);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->code, 24);
    EXPECT_EQ(message->text, "SM3:视频邀请");
    EXPECT_TRUE(WaitForMessageFetches(fetches + 1));

    // One sent reaches the peer's overlay address, found under its key.
    const std::string peerKey = std::string("vynp:") + kPeerNumber;
    const std::string peerAddress =
        "127.0.0.1:" + std::to_string(m_sn.Port(SuperNodeDouble::kRemotePeer));
    m_sn.Put(peerKey, "peer-2",
             morvik::ContactRecord(peerKey, "vynp", 60, "127.0.0.1",
                                   m_sn.Port(SuperNodeDouble::kRemotePeer), peerAddress));
    EXPECT_EQ(m_service->SendShortMsg(kPeerNumber, "SM4:接受邀请"), 0);
    EXPECT_TRUE(m_sn.WaitFor([](const lumavo::doubles::SnDatagram& datagram) {
        return datagram.inbound && datagram.node == SuperNodeDouble::kRemotePeer &&
               datagram.is_request() &&
               datagram.method == VYNFramework::METHOD_SEND_CUSTOM_MESSAGE &&
               datagram.bytes.find("SM4:接受邀请") != std::string::npos;
    }));
}

}  // namespace
