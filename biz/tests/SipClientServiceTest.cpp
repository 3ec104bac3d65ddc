// The SIP-client service on the fake agent, with the HTTP double for the login, the orders and the
// phone search.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "biz/Services/HelperService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizClock.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "biz/tests/NoticeRecorder.h"
#include "testing/agent/FakeAgent.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::FakeAgent;
using lumavo::doubles::HttpServiceDouble;

// Runs the real services against an HTTP double and a fake agent. Requests return at once with a
// code that only tells whether they were accepted; the outcome arrives later as a notice, so tests
// wait on the recorder by type and index. Each test gets its own home folder and a clock moved by
// hand.
class SipClientTest : public ::testing::Test {
protected:
    // A failed ASSERT in here makes gtest skip the test body, while TearDown still runs.
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // From here on time moves when a test calls BizClock::Advance, so time limits can be
        // tested without sleeping.
        BizClock::SetManual(true);
        ASSERT_EQ(InitServices(), 0);
        biztest::PointServicesAt(m_double.BaseUrl());
        auto own = HttpServiceDouble::MakeAccount("66000001", "13800138001", "pw1");
        auto other = HttpServiceDouble::MakeAccount("66000002", "13800138002", "pw2");
        // MakeCallChecks dials this phone number and expects the agent to be asked for 66000002.
        other.securityNumber = "13800138002";
        m_double.AddAccount(own);
        m_double.AddAccount(other);
        // The recorder registers after InitServices, hence behind the services' own receivers, and
        // before any login, so that it misses none of the login's notices.
        m_notices.RegisterAll(*GetNoticeSvc());
        m_sip = GetSIPClientSvc();
        ASSERT_NE(m_sip, nullptr);
    }
    // The services shut down first, while the double, the agent and the recorder still exist;
    // those members are destroyed only after TearDown returns.
    void TearDown() override {
        UnInitServices();
        biztest::ResetServiceSettings();
        BizClock::SetManual(false);
    }

    // Call it once per test: both waits look for the first notice of their type, so a second login
    // would be satisfied by the old ones. A failed ASSERT leaves only this helper, and the test
    // goes on.
    void LogIn(bool ordered) {
        if (ordered) {
            Json::Value order;
            order["orderId"] = "o1";
            order["serviceId"] = "Service002";
            order["orderExpireTime"] = 1800000000000.0;
            // The order must be in the double before the login, because the order list arrives as
            // part of the login sequence awaited below.
            m_double.AddOrder("66000001", order);
        }
        ASSERT_EQ(GetAccountSvc()->Login("13800138001", "pw1", 0, 0), 0);
        ASSERT_NE(m_notices.Wait(NOTICE_LOGIN_SUCCESS), nullptr);
        ASSERT_NE(m_notices.Wait(NOTICE_ORDER_LIST_SUCCESS), nullptr);
    }
    // Starts the agent; the notice 32 it gives.
    const Notice* Start(size_t index = 0) {
        // 1 means the request was accepted. A test that starts again must pass the next index,
        // since the recorder keeps old notices and index 0 would return the first start's result.
        EXPECT_EQ(m_sip->Start("13800138001", "pw1", 7, 9), 1);
        return m_notices.Wait(NOTICE_SIP_START_RESULT, index);
    }
    // Replaces the whole file. Write it before LogIn: the login stores its own bootstrap address
    // in the same settings, and a later write would wipe that out.
    void WriteIni(const std::string& text) {
        std::ofstream(m_dir + "/home/VivEderi.ini", std::ios::binary) << text;
    }
    // Waits until the service's worker has nothing left.
    void Settle() { ServiceManager::Instance()->GetSIPClientService()->WaitIdle(); }

    // Members are destroyed in reverse order, so the recorder releases its notices before the
    // agent and the double go away.
    HttpServiceDouble m_double;
    FakeAgent m_agent;
    biztest::NoticeRecorder m_notices;
    // Borrowed from the service layer; the fixture never frees it.
    ISIPClientService* m_sip = nullptr;
    std::string m_dir;
};

// Also pins down which values come from the account instead of the arguments of Start: the user
// logs in and starts with a phone number, yet the agent gets 66000001.
TEST_F(SipClientTest, StartWithoutSettingsFileUsesTheDefaults) {
    LogIn(true);
    const Notice* started = Start();
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->code, 0);
    EXPECT_EQ(started->text, "");
    const FakeAgent::Config cfg = m_agent.LastConfig();
    EXPECT_TRUE(cfg.callbacks);
    // The raw literal keeps its backslashes, so they are part of the text handed over: ten quoted
    // strings carry 20 of them, and 71 other characters make 91.
    EXPECT_EQ(cfg.texts.at("szExtInfo4Pre").size(), 91u);
    EXPECT_EQ(cfg.texts.at("szExtInfo4Pre"),
              R"({\"dev\":\"pc\",\"os\":\"win\",\"ver\":\"1.0\",\"vdo\":1,\"vce\":1,\"ptorv\":0,\"vdorv\":0})");
    EXPECT_EQ(cfg.texts.at("szLocalUserNum"), "66000001");
    EXPECT_EQ(cfg.texts.at("szPassWord"), "pw1");
    EXPECT_EQ(cfg.texts.at("szAccessToken"), m_double.TokenOf("66000001"));
    EXPECT_EQ(cfg.texts.at("szDomainIP"), "");
    EXPECT_EQ(cfg.numbers.at("nDomainPort"), 5060);
    EXPECT_EQ(cfg.numbers.at("nDetectRelay"), 1);
    EXPECT_EQ(cfg.numbers.at("nAutoAnswerDelay"), 1000);
    EXPECT_EQ(cfg.texts.at("szRingFile"), "RingFile.wav");
    EXPECT_EQ(cfg.texts.at("szRingBackFile"), "RingBackFile.wav");
    EXPECT_EQ(cfg.texts.at("szDailToneFile"), "DailToneFile.wav");
    const VideoSetting video = m_agent.LastVideo();
    EXPECT_EQ(video.nWidth, 352);
    EXPECT_EQ(video.nHeight, 288);
    // Start passed 7 and then 9, and the two windows arrive swapped: the second argument becomes
    // hWindow1 and the first hWindow2.
    EXPECT_EQ(video.hWindow1, 9);
    EXPECT_EQ(video.hWindow2, 7);
    EXPECT_EQ(video.bPreview, 1);
    EXPECT_EQ(video.nPreviewCorner, 1);
    std::vector<std::string> order;
    for (const FakeAgent::Call& call : m_agent.Calls()) order.push_back(call.name);
    const std::vector<std::string> tail = {"SDK_VYNC_Init", "SDK_VYNC_Try_Start", "SDK_UCS_Init"};
    // Guards the end() - 3 below, which would be out of bounds with fewer calls.
    ASSERT_GE(order.size(), 3u);
    // Compares just the last three calls, so the setup calls before them may change their order
    // without breaking this test.
    EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()), tail);
    EXPECT_EQ(m_agent.CountOf("SIP_SetSupportVideo"), 1u);
}

// Walks through the start sequence by making one agent call fail at a time. Each failure must end
// the sequence, which the CountOf checks on the following step show. The index passed to Start and
// Wait rises with each result, from 0 to 3.
TEST_F(SipClientTest, StartResultTexts) {
    LogIn(true);
    // A queued result serves one call, so the next start gets past SIP_Construct again.
    m_agent.QueueResults("SIP_Construct", {5});
    const Notice* failed = Start(0);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->code, 5);
    EXPECT_EQ(failed->text, "视频初始化失败,请重新运行,原因值:5");
    EXPECT_EQ(m_agent.CountOf("SDK_VYNC_Init"), 0u);

    // 99 is the one code here with a text of its own; it asks the user whether to force the login,
    // and ForceJoinVYNStart is the yes to that question.
    m_agent.QueueResults("SDK_VYNC_Try_Start", {99});
    const Notice* elsewhere = Start(1);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->code, 99);
    EXPECT_EQ(elsewhere->text, "您的帐号在另一地点已登录,是否强制登录?");
    EXPECT_EQ(m_agent.CountOf("SDK_UCS_Init"), 0u);

    // Unlike Start, which returns 1 when it accepts, this returns 0. It goes through
    // SDK_VYNC_Start where the plain start uses SDK_VYNC_Try_Start.
    EXPECT_EQ(m_sip->ForceJoinVYNStart(), 0);
    const Notice* forced = m_notices.Wait(NOTICE_SIP_START_RESULT, 2);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->code, 0);
    EXPECT_EQ(m_agent.CountOf("SDK_VYNC_Start"), 1u);

    m_agent.QueueResults("SDK_UCS_Init", {12});
    EXPECT_EQ(m_sip->ForceJoinVYNStart(), 0);
    const Notice* ucs = m_notices.Wait(NOTICE_SIP_START_RESULT, 3);
    ASSERT_NE(ucs, nullptr);
    EXPECT_EQ(ucs->text, "视频初始化失败,请重新运行,原因值:12");
    // An empty number is turned down at once with 0.
    EXPECT_EQ(m_sip->Start("", "pw", 0, 0), 0);
}

TEST_F(SipClientTest, StartReadsTheSettingsFile) {
    WriteIni("[VIVEDERI]\nDomainIP=10.1.2.3\nDomainPort=5070\nLocalPort=5062\nLocalIP=127.0.0.5\n"
             "RingFile=ring.wav\nAutoAnswer=1\n[VYNP]\nBootStrapIP=10.9.9.9\nBootStrapPort=8000\n"
             "TokenAuthen=1\n[CODEC]\nPCMA(G.711A)=1\nPCMU(G.711U)=2\niLBC=1\nG.729=0\nSpeex_nb=1\n"
             "GSM=1\nH.263=1\nH.264=1\n[AUDIO]\nOutDriverName=speaker x\nCapDriverName=mic y\n"
             "[VIDEO]\nDriverName=cam B\nMirrorVideo=1\nUsePreview=0\nCornerPosition=3\n");
    // The camera named in the file is the second in this list, so finding it later proves that the
    // name was used and not simply the first entry.
    m_agent.SetWebcams("cam A;cam B;");
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    const FakeAgent::Config cfg = m_agent.LastConfig();
    EXPECT_EQ(cfg.texts.at("szDomainIP"), "10.1.2.3");
    EXPECT_EQ(cfg.numbers.at("nDomainPort"), 5070);
    EXPECT_EQ(cfg.numbers.at("nLocalPort"), 5062);
    EXPECT_EQ(cfg.texts.at("szLocalIP"), "127.0.0.5");
    EXPECT_EQ(cfg.texts.at("szRingFile"), "ring.wav");
    // The login's service parameters replaced the bootstrap address in the file.
    EXPECT_EQ(cfg.texts.at("szBootIP"), "127.0.0.1");
    // The file said 8000, so this value can only have come with the login.
    EXPECT_EQ(cfg.numbers.at("nBootPort"), 8600);
    EXPECT_EQ(cfg.numbers.at("nTokenAuthen"), 1);
    EXPECT_EQ(cfg.numbers.at("nAutoAnswer"), 1);
    const CodecSetting codec = m_agent.LastCodec();
    const uint8_t expected[10] = {1, 0, 1, 0, 1, 0, 0, 0, 0, 1};
    // Compares the first ten bytes of the struct, so the order and size of its fields count as
    // well as their values. The file sets six codecs to 1, but only four of these bytes are 1; a
    // value of 1 in the file is therefore not enough to switch a codec on.
    EXPECT_EQ(std::memcmp(&codec, expected, sizeof expected), 0);
    const AudioSetting audio = m_agent.LastAudio();
    EXPECT_STREQ(audio.szPlayback, "speaker x");
    EXPECT_STREQ(audio.szCapture, "mic y");
    VideoSetting video = m_agent.LastVideo();
    EXPECT_STREQ(video.szCamera, "cam B");
    EXPECT_EQ(video.bMirror, 1);
    EXPECT_EQ(video.bPreview, 0);
    EXPECT_EQ(video.nPreviewCorner, 3);

    // A camera that is gone is replaced by the list's first.
    m_agent.SetWebcams("cam C;");
    // The stop is only queued. Waiting for the worker keeps the second start from overlapping with
    // it.
    m_sip->Stop();
    Settle();
    ASSERT_NE(Start(1), nullptr);
    video = m_agent.LastVideo();
    EXPECT_STREQ(video.szCamera, "cam C");
}

// Covers three levels of refusal: a bad argument returns -1 without a notice, a request that fails
// the service's own checks gets a negative code in its notice, and a refusal by the agent passes
// on the agent's code.
TEST_F(SipClientTest, MakeCallChecks) {
    LogIn(true);
    EXPECT_EQ(m_sip->MakeCall(""), -1);
    // 64 characters are one too many; the last row of the table below shows that 63 are accepted.
    EXPECT_EQ(m_sip->MakeCall(std::string(64, '1')), -1);
    EXPECT_EQ(m_notices.Count(NOTICE_MAKE_CALL_RESULT), 0u);

    // 0 only says that the request was queued; that the agent is not running comes out in the
    // notice.
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);  // not started
    const Notice* notStarted = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 0);
    ASSERT_NE(notStarted, nullptr);
    EXPECT_EQ(notStarted->code, -2);
    EXPECT_EQ(notStarted->text, "视频初始化失败,不能发起呼叫,请重新运行.");

    ASSERT_NE(Start(), nullptr);
    struct CallCase {
        std::string number;
        int code;
        const char* text;
        const char* dialled;  // what the agent was asked for, null when nothing
    };
    // A null in the last column means that the dialled number is not compared. For the first row
    // nothing is dialled at all; for the 63 digits the call succeeds, but the loop checks only its
    // code and text.
    const CallCase cases[] = {
        {"66000001", -3, "不能呼叫登录视频号", nullptr},
        {"13800138002", 0, "", "66000002"},  // the phone number of another account
        {"77770001", 0, "", "77770001"},     // customer service
        {std::string(63, '5'), 0, "", nullptr},
    };
    // Index 0 already belongs to the request made before the start.
    size_t index = 1;
    for (const CallCase& c : cases) {
        // The agent's call list grows over the whole test, so each row is judged by the difference
        // it makes.
        const size_t before = m_agent.CountOf("SIP_MakeCall");
        EXPECT_EQ(m_sip->MakeCall(c.number), 0) << c.number;
        const Notice* result = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, index++);
        ASSERT_NE(result, nullptr) << c.number;
        EXPECT_EQ(result->code, c.code) << c.number;
        EXPECT_EQ(result->text, c.text) << c.number;
        const auto calls = m_agent.CallsTo("SIP_MakeCall");
        if (c.code != 0) {
            EXPECT_EQ(calls.size(), before) << c.number;
        } else if (c.dialled) {
            ASSERT_EQ(calls.size(), before + 1) << c.number;
            // The caller's number comes first, then the number dialled after any phone search.
            EXPECT_EQ(calls.back().args[0], "66000001");
            EXPECT_EQ(calls.back().args[1], c.dialled);
        }
    }
    EXPECT_EQ(m_sip->GetCallState(), 1);
    EXPECT_EQ(m_sip->GetLocalVideoState(), 1);

    // An agent refusal takes its text from the call-result table.
    m_agent.QueueResults("SIP_MakeCall", {404});
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);
    const Notice* refused = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, index++);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, 404);
    EXPECT_EQ(refused->text, "被叫不在线,原因值:404");
}

// The refusal happens in the service and reaches the user as code 11001. The numbers starting with
// 7777 get through without an order, so a user who has none can still reach customer service.
TEST_F(SipClientTest, WithoutAnOrderOnlyCustomerServiceIsCalled) {
    LogIn(false);
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);
    const Notice* refused = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 0);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, 11001);
    EXPECT_EQ(refused->text, "视频服务未订购，请充值...");
    EXPECT_EQ(m_sip->MakeCall("77770002"), 0);
    const Notice* served = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 1);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->code, 0);
}

// Shows that the queue holds one waiting call request and that a stop overtakes it. Holding the
// agent inside SIP_MakeCall makes the timing certain: nothing else can run on the worker until the
// release.
TEST_F(SipClientTest, PendingRequestsAreRefusedAndAStopGoesFirst) {
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    m_agent.Hold("SIP_MakeCall");
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);
    // Without this wait the first request might still be in the queue, and the second would then
    // be the one refused.
    ASSERT_TRUE(m_agent.WaitHeld("SIP_MakeCall"));
    EXPECT_EQ(m_sip->MakeCall("77770001"), 0);  // queued behind the running one
    EXPECT_EQ(m_sip->MakeCall("77770002"), -1);
    // The third request's refusal is the first notice, since the other two cannot finish while the
    // agent is held.
    const Notice* busy = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 0);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->code, -1);
    EXPECT_EQ(busy->text, "正在处理您的呼叫请求,请耐心等候...");
    m_sip->Stop();  // queued after the call request, runs before it
    m_agent.Release("SIP_MakeCall");
    // The order of calls is read only after the worker is idle; earlier, the stop might not have
    // reached the agent yet.
    Settle();
    std::vector<std::string> order;
    for (const FakeAgent::Call& call : m_agent.Calls()) {
        // Keeps only the calls whose order matters here; the start's own calls are in the list
        // too.
        if (call.name == "SIP_MakeCall" || call.name == "SIP_Destruct" || call.name == "SIP_HangupCall")
            order.push_back(call.name);
    }
    // The first call is hung up by the stop, the queued one finds the agent stopped.
    EXPECT_EQ(order, (std::vector<std::string>{"SIP_MakeCall", "SIP_HangupCall", "SIP_Destruct"}));
    const Notice* stopped = m_notices.Wait(NOTICE_SIP_STOP_RESULT);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->code, 0);
    // The released call's result and the queued one's (the agent stopped) come in either order.
    const Notice* second = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 1);
    const Notice* third = m_notices.Wait(NOTICE_MAKE_CALL_RESULT, 2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(std::multiset<int>({second->code, third->code}), std::multiset<int>({0, -2}));
}

// The notice's code is 31 for every disconnect and the agent's reason travels in value; the text
// depends on the reason and on who made or ended the call.
TEST_F(SipClientTest, DisconnectTexts) {
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);
    ASSERT_NE(m_notices.Wait(NOTICE_MAKE_CALL_RESULT), nullptr);
    const std::pair<int, const char*> cases[] = {
        {403, "被叫方拒绝陌生人呼叫,请先发邀请"},
        {408, "被叫应答超时,请稍候再拨打"},
        {486, "被叫忙,请稍候再拨打"},
        {603, "呼叫被拒绝,对方忙"},
        {500, ""},
    };
    size_t index = 0;
    for (const auto& [reason, text] : cases) {
        // The same call id is reported each time. The service still gives a notice for each
        // report, so one outgoing call is enough for the whole table.
        m_agent.FireDisconnect(1, reason);
        const Notice* n = m_notices.Wait(NOTICE_CALL_DISCONNECTED, index++);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->code, 31);
        EXPECT_EQ(n->value, reason);
        EXPECT_EQ(n->text, text) << reason;
    }
    EXPECT_EQ(m_sip->GetCallState(), 4);
    // After the user's own hang-up, and for an incoming call, a busy peer has no text.
    m_sip->HangupCall();
    // The hang-up is handled on the worker; it must be done before the disconnect is fired, or the
    // busy text could still appear.
    Settle();
    m_agent.FireDisconnect(1, 486);
    const Notice* own = m_notices.Wait(NOTICE_CALL_DISCONNECTED, index++);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text, "");
    m_agent.FireInbound(2, "66000002", "66000001", 4098);
    ASSERT_NE(m_notices.Wait(NOTICE_CALL_INCOMING), nullptr);
    // The notice shows that the incoming call was announced, not that its callback has returned.
    // Joining it makes sure the service knows the call as incoming before the disconnect arrives.
    m_agent.JoinCallbacks();
    m_agent.FireDisconnect(2, 486);
    const Notice* incoming = m_notices.Wait(NOTICE_CALL_DISCONNECTED, index++);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->text, "");
}

// Follows one call id through its states: 4098 announces it and sets state 2, 4100 reports it
// connected and sets state 3. The states are read after JoinCallbacks, since a notice may be seen
// while its callback is still running.
TEST_F(SipClientTest, IncomingCallAnsweredAndConnected) {
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    m_agent.FireInbound(7, "66000002", "66000001", 4098);
    const Notice* ringing = m_notices.Wait(NOTICE_CALL_INCOMING);
    ASSERT_NE(ringing, nullptr);
    EXPECT_EQ(ringing->code, 30);
    EXPECT_EQ(ringing->text, "66000002");
    m_agent.JoinCallbacks();
    EXPECT_EQ(m_sip->GetCallState(), 2);
    EXPECT_EQ(m_sip->AnswerCall(), 0);
    ASSERT_NE(m_notices.Wait(NOTICE_ANSWER_RESULT), nullptr);
    // AnswerCall takes no argument, so the service must have kept the id 7 from the inbound
    // callback.
    EXPECT_EQ(m_agent.CallsTo("SIP_AnswerCall").at(0).args[0], "7");
    m_agent.FireInbound(7, "66000002", "66000001", 4100);
    const Notice* connected = m_notices.Wait(NOTICE_CALL_CONNECTED);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->text, "66000002");
    m_agent.JoinCallbacks();
    EXPECT_EQ(m_sip->GetCallState(), 3);
}

TEST_F(SipClientTest, CallMessages) {
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    struct MessageCase {
        int type, code, notice, noticeCode;
        const char* text;
    };
    // Three patterns: types 8 to 18 give their own type as the code and a text made by the
    // service; 24 passes the agent's text on; 25 gives the agent's code, here 3, and no text.
    const MessageCase cases[] = {
        {8, 0, NOTICE_CONNECTION_STATUS, 8, "发布在线状态失败,请重试,原因值:8"},
        {13, 0, NOTICE_CONNECTION_STATUS, 13, "连接服务器失败,请联系客服,原因值:13"},
        {14, 0, NOTICE_CONNECTION_STATUS, 14, "连接服务器失败,请联系客服,原因值:14"},
        {15, 0, NOTICE_CONNECTION_STATUS, 15, "您的帐号在另一地点登录,您被迫下线,是否强制登录?"},
        {16, 0, NOTICE_CONNECTION_STATUS, 16, "连接信令服务器失败,请联系客服,原因值:16"},
        {17, 0, NOTICE_CONNECTION_STATUS, 17, "连接成功,正在注册,请稍候..."},
        {18, 0, NOTICE_CONNECTION_STATUS, 18, "视频服务已准备就绪"},
        {24, 0, NOTICE_AGENT_MESSAGE, 24, "SM3:视频邀请"},
        {25, 3, NOTICE_NETWORK_STAGE, 3, ""},
    };
    for (const MessageCase& c : cases) {
        // Seven rows share one notice type, so the number seen so far is the index at which the
        // next one will appear.
        const size_t before = m_notices.Count(c.notice);
        // The "x" must not turn up in a notice, which proves that the service's own texts are
        // used.
        m_agent.FireCallMsg(c.type, c.code, c.type == 24 ? c.text : "x");
        const Notice* n = m_notices.Wait(c.notice, before);
        ASSERT_NE(n, nullptr) << c.type;
        EXPECT_EQ(n->code, c.noticeCode) << c.type;
        EXPECT_EQ(n->text, c.text) << c.type;
        m_agent.JoinCallbacks();
    }
    m_agent.FireCallMsg(5, 0, "[{\"userNum\":\"66000002\",\"status\":1}]");
    ASSERT_NE(m_notices.Wait(NOTICE_PRESENCE_DATA), nullptr);
    // Neither type may produce a connection notice. Absence cannot be waited for, so the callbacks
    // are joined before the count: the 7 are the rows with types 8 and 13 to 18.
    m_agent.FireCallMsg(99, 0, "none");
    m_agent.FireCallMsg(7, 0, "none");
    m_agent.JoinCallbacks();
    EXPECT_EQ(m_notices.Count(NOTICE_CONNECTION_STATUS), 7u);
}

// On a clock that starts at 0, the incoming call 1 connects at 10 and passes 20 unharmed. The
// outgoing call is made at 25 and call 3 rings from 40. The steps to 46 and 61 then pass the
// limits at 45 and 60, and only call 3 may be hung up.
TEST_F(SipClientTest, WatchdogHangsUpOnlyTheCallItWatches) {
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    // An incoming call that connects within 20 s stays.
    m_agent.FireInbound(1, "66000002", "66000001", 4098);
    // The callback must have finished before time moves; otherwise its 20 s could start from the
    // later time and the sums in this test would no longer hold.
    m_agent.JoinCallbacks();
    BizClock::Advance(std::chrono::seconds(10));
    m_agent.FireInbound(1, "66000002", "66000001", 4100);
    m_agent.JoinCallbacks();
    BizClock::Advance(std::chrono::seconds(15));
    // An outgoing call ended by the peer stays ended; a new incoming call begins 15 s later.
    EXPECT_EQ(m_sip->MakeCall("66000002"), 0);
    ASSERT_NE(m_notices.Wait(NOTICE_MAKE_CALL_RESULT), nullptr);
    BizClock::Advance(std::chrono::seconds(15));
    m_agent.FireInbound(3, "66000002", "66000001", 4098);
    m_agent.JoinCallbacks();
    BizClock::Advance(std::chrono::seconds(6));  // the outgoing call's 20 s are over
    BizClock::Advance(std::chrono::seconds(15));  // the incoming call's too
    const Notice* hungUp = m_notices.Wait(NOTICE_HANGUP_RESULT);
    ASSERT_NE(hungUp, nullptr);
    EXPECT_EQ(hungUp->code, 0);
    const auto hangups = m_agent.CallsTo("SIP_HangupCall");
    // Exactly one hang-up, and for id 3: the limit that ran out at 45 did not touch the newer
    // call.
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0].args[0], "3");
    EXPECT_EQ(m_sip->GetCallState(), 0);
}

// There is no login and no start here, so these calls may not depend on either. Only Register, at
// the end, goes through the worker and needs a started agent.
TEST_F(SipClientTest, VolumesPresenceAndShortMessagesGoStraightToTheAgent) {
    m_agent.SetResult("SIP_GetSpeakerVolume", 40);
    EXPECT_EQ(m_sip->GetSpeakerVolume(), 40);
    EXPECT_EQ(m_sip->SetSpeakerVolume(55), 0);
    EXPECT_EQ(m_agent.CallsTo("SIP_SetSpeakerVolume").at(0).args[0], "55");
    // The first open fails with 3 and must leave the state at 0; the second succeeds and sets it
    // to 1.
    m_agent.QueueResults("SIP_LocalVideoOpen", {3, 0});
    EXPECT_EQ(m_sip->LocalVideoOpen(1), 3);
    EXPECT_EQ(m_sip->GetLocalVideoState(), 0);
    EXPECT_EQ(m_sip->LocalVideoOpen(1), 0);
    EXPECT_EQ(m_sip->GetLocalVideoState(), 1);
    EXPECT_EQ(m_sip->Reserved12(), 1);
    m_agent.QueueResults("VYN_SubPresence", {4});
    // The agent's 4 is turned into -1, whereas PubPresence below hands the agent's number back
    // unchanged.
    EXPECT_EQ(m_sip->SubPresence(), -1);
    EXPECT_EQ(m_sip->SubPresence(), 0);
    m_agent.SetResult("VYN_PubPresence", 6);
    EXPECT_EQ(m_sip->PubPresence(), 6);
    EXPECT_EQ(m_agent.CallsTo("VYN_PubPresence").at(0).args[0], "1");
    m_agent.SetResult("SendShortMsg", -1);
    // The agent answers -1 and the caller still gets 0, so this return value does not tell whether
    // the message was sent.
    EXPECT_EQ(m_sip->SendShortMsg("66000002", "SM3:视频邀请"), 0);
    const auto sent = m_agent.CallsTo("SendShortMsg").at(0).args;
    // The last argument is the length in bytes, not characters: "SM3:" has 4 and the four Chinese
    // characters take 3 each in UTF-8, which gives 16.
    EXPECT_EQ(sent, (std::vector<std::string>{"66000002", "SM3:视频邀请", "16"}));
    EXPECT_EQ(m_sip->Register(), 0);
    Settle();
    EXPECT_EQ(m_agent.CountOf("SIP_Register"), 0u);  // not started
}

TEST_F(SipClientTest, ServiceParametersWriteTheBootstrapAddress) {
    LogIn(true);
    // The service received notice 27 before the recorder (it registered first).
    ASSERT_NE(m_notices.Wait(NOTICE_SERVICE_PARAMETERS_SUCCESS), nullptr);
    HelperService* helper = ServiceManager::Instance()->GetHelperService();
    EXPECT_EQ(helper->ReadSetting("BootStrapIP", "VYNP", ""), "127.0.0.1");
    // Only checks that a port was written; StartReadsTheSettingsFile compares the number.
    EXPECT_FALSE(helper->ReadSetting("BootStrapPort", "VYNP", "").empty());
}

TEST_F(SipClientTest, CheckUpdateReportsTheNewestEntry) {
    IHelperService* helper = GetHelperSvc();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->CheckUpdate("1.0.0.1"), 0);
    const Notice* offer = m_notices.Wait(NOTICE_CHECK_UPDATE_SUCCESS);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->update.newVersion, "2.0.0");
    EXPECT_EQ(offer->update.currentVersion, "1.0.0.1");
    EXPECT_EQ(offer->update.downloadPath, "/files/setup.exe");
    EXPECT_EQ(offer->update.compatibility, 1);
    EXPECT_EQ(offer->update.hashCode, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const auto sent = m_double.RequestsTo(HttpServiceDouble::kUpdatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("1.0.0.1"), std::string::npos);

    HttpServiceDouble::Script refused;
    refused.status = "3";
    refused.message = "no";
    m_double.SetScript(HttpServiceDouble::kUpdatePath, refused);
    // A null version is accepted, and 0 again means only that the check is under way.
    EXPECT_EQ(helper->CheckUpdate(nullptr), 0);
    const Notice* failed = m_notices.Wait(NOTICE_CHECK_UPDATE_FAILED);
    ASSERT_NE(failed, nullptr);
    // The server's status is text, "3", and arrives in the notice as a number.
    EXPECT_EQ(failed->code, 3);
}

// Callbacks, slots and the watchdog at once (run under TSan).
TEST_F(SipClientTest, CallbacksSlotsAndWatchdogRace) {
    // Login and start come before the thread exists: a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the process.
    LogIn(true);
    ASSERT_NE(Start(), nullptr);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        while (!done) BizClock::Advance(std::chrono::seconds(3));
    });
    // Every third round, beginning with 0, reports a connected call without a ringing one before
    // it; the others ring. With 3 s per step, the clock thread passes a 20 s limit after seven
    // steps, so hang-ups can fall between any of these calls. Return values are ignored because
    // they depend on timing.
    for (int i = 0; i < 30; ++i) {
        m_agent.FireInbound(i, "66000002", "66000001", i % 3 ? 4098 : 4100);
        m_agent.FireDisconnect(i, 486);
        m_sip->MakeCall("66000002");
        m_sip->HangupCall();
        m_sip->GetCallState();
        m_sip->GetLocalVideoState();
    }
    // Callbacks end first, then the clock, then the worker: both of the former can still hand it
    // work, so waiting for it earlier would prove nothing.
    m_agent.JoinCallbacks();
    done = true;
    clock.join();
    Settle();
}

}  // namespace
