// The configuration record: SIP_InitCfg, the check, the copy and the stack start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"

namespace morvik::test {
namespace {

using ScriptCalls = std::vector<std::string>;

// Drives SIP_Construct, SIP_ReConfig and SIP_Destruct with a valid record, or with one field of it
// spoiled, and compares three traces: the return value, the new log lines and the ordered list of
// calls that the scripted stack recorded. A record goes through the check first, then its texts
// are copied into the manager, and only then is the stack started. The manager is global state,
// reached through CCallManager::Current(), which is null again after SIP_Destruct. This helper
// reduces recorded calls to their names, so that a test can compare the order without the
// arguments.
ScriptCalls FunctionNames(const std::vector<sipstack::script::RecordedCall>& calls) {
    ScriptCalls names;
    for (const auto& call : calls) names.push_back(call.function);
    return names;
}

class AgentConfig : public AgentTest {};

// The record is filled before it is cleared, so a call that left a field alone would show. The
// byte comparison covers padding as well, which means the whole record must be zeroed and not just
// its members.
TEST_F(AgentConfig, InitCfgClearsTheRecordAndRefusesNull) {
    EXPECT_EQ(SIP_InitCfg(nullptr), -3);
    SipAgentCfg cfg = ValidCfg();
    EXPECT_EQ(SIP_InitCfg(&cfg), 0);
    SipAgentCfg zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&cfg, &zero, sizeof(cfg)), 0);
}

// One row of the check table: change spoils or adjusts a fresh valid record, so rows do not
// influence each other.
struct CheckCase {
    const char* name;
    std::function<void(SipAgentCfg&)> change;
    const char* line;  // the failing check's line; NULL: the record passes
};

TEST_F(AgentConfig, CheckReportsTheFirstFailingFieldAndTouchesNoStack) {
    // The delay limits are inclusive: 499 and 9001 fail, while 500 and 9000 pass. Texts are tested
    // for null only, so empty ones pass, and a missing access token matters only when nTokenAuthen
    // is set. The row with two bad fields pins the order, as the local port is checked before the
    // boot address.
    const std::vector<CheckCase> cases = {
        {"inbound", [](SipAgentCfg& c) { c.inbound = nullptr; }, "CheckCfg CallBack inbound NULL!"},
        {"disconnect", [](SipAgentCfg& c) { c.disconnect = nullptr; }, "CheckCfg CallBack disconnect NULL!"},
        {"registerdone", [](SipAgentCfg& c) { c.registerdone = nullptr; }, "CheckCfg CallBack registerdone NULL!"},
        {"callmsg", [](SipAgentCfg& c) { c.callmsg = nullptr; }, "CheckCfg CallBack callmsg NULL!"},
        {"domain", [](SipAgentCfg& c) { c.szDomainIP = nullptr; }, "CheckCfg szDomainIP NULL!"},
        {"proxy", [](SipAgentCfg& c) { c.szOutboundProxyIP = nullptr; }, "CheckCfg szOutboundProxyIP NULL!"},
        {"local ip", [](SipAgentCfg& c) { c.szLocalIP = nullptr; }, "CheckCfg szLocalIP NULL!"},
        {"domain port", [](SipAgentCfg& c) { c.nDomainPort = 0; }, "CheckCfg nDomainPort Error!"},
        {"proxy port", [](SipAgentCfg& c) { c.nOutboundProxyPort = -1; }, "CheckCfg nOutboundProxyPort Error!"},
        {"local port", [](SipAgentCfg& c) { c.nLocalPort = 0; }, "CheckCfg nLocalPort Error!"},
        {"strategy", [](SipAgentCfg& c) { c.nMediaStrategy = 2; }, "CheckCfg nMediaStrategy Error!"},
        {"auto answer", [](SipAgentCfg& c) { c.nAutoAnswer = -1; }, "CheckCfg nAutoAnswer Error!"},
        {"delay 499", [](SipAgentCfg& c) { c.nAutoAnswerDelay = 499; },
         "CheckCfg AutoAnswer Delay need to be 500 < X < 9000 milliSecond!"},
        {"delay 9001", [](SipAgentCfg& c) { c.nAutoAnswerDelay = 9001; },
         "CheckCfg AutoAnswer Delay need to be 500 < X < 9000 milliSecond!"},
        {"user", [](SipAgentCfg& c) { c.szLocalUserNum = nullptr; }, "CheckCfg szLocalUserNum NULL!"},
        {"password", [](SipAgentCfg& c) { c.szPassWord = nullptr; }, "CheckCfg szPassWord NULL!"},
        {"token with flag", [](SipAgentCfg& c) { c.nTokenAuthen = 1; c.szAccessToken = nullptr; },
         "CheckCfg szAccessToken NULL!"},
        {"boot ip", [](SipAgentCfg& c) { c.szBootIP = nullptr; }, "CheckCfg szBootIP NULL!"},
        {"boot port", [](SipAgentCfg& c) { c.nBootPort = 0; }, "CheckCfg nBootPort Error!"},
        {"overlay port", [](SipAgentCfg& c) { c.nLocalVYNPort = 0; }, "CheckCfg nLocalVYNPort Error!"},
        {"first of two", [](SipAgentCfg& c) { c.nLocalPort = 0; c.szBootIP = nullptr; },
         "CheckCfg nLocalPort Error!"},
        {"delay 500", [](SipAgentCfg& c) { c.nAutoAnswerDelay = 500; }, nullptr},
        {"delay 9000", [](SipAgentCfg& c) { c.nAutoAnswerDelay = 9000; }, nullptr},
        {"token without flag", [](SipAgentCfg& c) { c.szAccessToken = nullptr; }, nullptr},
        {"empty texts", [](SipAgentCfg& c) { c.szDomainIP = ""; c.szLocalUserNum = ""; }, nullptr},
    };
    for (const CheckCase& row : cases) {
        SCOPED_TRACE(row.name);
        SipAgentCfg cfg = ValidCfg();
        row.change(cfg);
        // Forgets the calls recorded for the previous row; a passing row starts the stack, and its
        // calls would break the empty-list check of a failing row.
        Stack().Reset();
        // Created before the construct call, so that NewLines returns what this row logged.
        LogTail log;
        int result = SIP_Construct(&cfg);
        std::vector<std::string> lines = log.NewLines();
        auto logged = [&](const std::string& text) {
            for (const std::string& line : lines)
                if (line.find("[Morvik] " + text) != std::string::npos) return true;
            return false;
        };
        if (row.line) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(logged(row.line));
            EXPECT_TRUE(logged("Config parameters Error!"));
            EXPECT_TRUE(Stack().Calls().empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(logged("Config parameters Error!"));
        }
        // Exactly one check line shows that the check stops at the first bad field. A passing row
        // must log none, so the valid record has to carry the optional fields too.
        int checkLines = 0;
        for (const std::string& line : lines)
            if (line.find("] CheckCfg ") != std::string::npos) ++checkLines;
        EXPECT_EQ(checkLines, row.line ? 1 : 0);
    }
}

// The extra info and the three tone files are optional: each missing one is logged, in this order,
// and the check carries on to the next instead of stopping.
TEST_F(AgentConfig, MissingOptionalFieldsAreReportedAndPass) {
    SipAgentCfg cfg = ValidCfg();
    cfg.szExtInfo4Pre = nullptr;
    cfg.szRingFile = cfg.szRingBackFile = cfg.szDailToneFile = nullptr;
    LogTail log;
    EXPECT_EQ(SIP_Construct(&cfg), 0);
    std::vector<std::string> checks;
    for (const std::string& line : log.NewLines())
        if (size_t at = line.find("CheckCfg "); at != std::string::npos) checks.push_back(line.substr(at));
    EXPECT_EQ(checks, (std::vector<std::string>{"CheckCfg szExtInfo4Pre Error!",
                                                "CheckCfg szRingFile Not Found!",
                                                "CheckCfg szRingBackFile Not Found!",
                                                "CheckCfg szDailToneFile Not Found!"}));
}

TEST_F(AgentConfig, ConstructCopiesTheRecordAndStartsTheStackInOrder) {
    // 250 characters is longer than the shortened copy of the user number can hold, so the full
    // and the cut form can be told apart below.
    std::string user(250, 'u');
    SipAgentCfg cfg = ValidCfg();
    std::vector<char> domain(std::begin("10.1.2.3"), std::end("10.1.2.3"));
    cfg.szDomainIP = domain.data();
    cfg.szLocalUserNum = user.c_str();
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    domain.assign(domain.size(), 'x');  // the caller may change its texts at once

    CCallManager* manager = CCallManager::Current();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Settings().strDomainIP, "10.1.2.3");
    EXPECT_EQ(manager->Settings().strUserNum, user);
    // The manager's settings keep all 250 characters, while the static copy is cut to 199. The
    // stack is given the cut form too, as the set_usr_name argument shows.
    EXPECT_EQ(CCallManager::UserNum(), std::string(199, 'u'));
    EXPECT_TRUE(CCallManager::HasPassword());
    EXPECT_EQ(manager->ToneFile(1), "ring.wav");

    // The order is part of the contract: log path and callbacks are set between the core's start
    // and init_zrphone, and the local address is set before start_zrphone.
    EXPECT_EQ(FunctionNames(Stack().Calls()),
              (ScriptCalls{"init_zrphone_core", "set_log_path", "set_log_cb", "set_send_message_cb",
                           "set_get_new_stun_cb", "init_zrphone", "set_local_addr",
                           "start_zrphone", "set_media_strategy", "set_usr_name",
                           "sdk_regist_key_msg_send_cb"}));
    EXPECT_EQ(Stack().Calls("set_log_path")[0].args[0], TestHome() + "/sdklog/");
    EXPECT_EQ(Stack().Calls("set_local_addr")[0].args, (ScriptCalls{"127.0.0.1", "5070"}));
    EXPECT_EQ(Stack().Calls("set_media_strategy")[0].args, (ScriptCalls{"1"}));
    EXPECT_EQ(Stack().Calls("set_usr_name")[0].args, (ScriptCalls{std::string(199, 'u')}));
    EXPECT_EQ(m_crash.installs, 1);
}

TEST_F(AgentConfig, StackResultsReachTheCaller) {
    SipAgentCfg cfg = ValidCfg();
    // A failing core start ends the sequence at once: its result 7 is returned unchanged and the
    // only further call is the matching uninit.
    Stack().SetResult("init_zrphone_core", 7);
    EXPECT_EQ(SIP_Construct(&cfg), 7);
    EXPECT_EQ(FunctionNames(Stack().Calls()), (ScriptCalls{"init_zrphone_core", "uninit_zrphone_core"}));

    Stack().Reset();
    // A failing start_zrphone does not end the sequence. The later steps still run once each, and
    // -1 is handed back at the end.
    Stack().SetResult("start_zrphone", -1);
    EXPECT_EQ(SIP_Construct(&cfg), -1);
    EXPECT_EQ(Stack().Count("set_media_strategy"), 1u);
    EXPECT_EQ(Stack().Count("sdk_regist_key_msg_send_cb"), 1u);

    Stack().Reset();
    // An exception from the stack must not cross the exported function; it is logged and turned
    // into -2.
    Stack().SetThrow("start_zrphone");
    LogTail log;
    EXPECT_EQ(SIP_Construct(&cfg), -2);
    EXPECT_TRUE(log.Saw("[Morvik] Exception happened in SIP_Construct!"));

    Stack().Reset();
    EXPECT_EQ(SIP_Construct(&cfg), 0);  // a second start on the same manager does no harm
    EXPECT_EQ(SIP_Construct(&cfg), 0);
    EXPECT_TRUE(Stack().Initialised());
}

TEST_F(AgentConfig, ConstructRefusesNullAndConstructExAlwaysFailsTheCheck) {
    EXPECT_EQ(SIP_Construct(nullptr), -3);
    // The result is the same -1 as for a failed check, and the stack has not been called at all.
    EXPECT_EQ(SIP_ConstructEx("127.0.0.1", 5060, "127.0.0.1", 5060, "127.0.0.1", 5070, 0, 1000, 0,
                              "a", "b", "c", RecordInbound, RecordDisconnect, RecordRegisterDone,
                              RecordCallMsg),
              -1);
    EXPECT_TRUE(Stack().Calls().empty());
}

TEST_F(AgentConfig, ReConfigSetsTheAddressOnlyWhenChangedAndAlwaysUnregisters) {
    Start();
    // Drops the calls made by Start, so that the lists below hold only what SIP_ReConfig does.
    Stack().Reset();
    SipAgentCfg cfg = ValidCfg();
    cfg.szDomainIP = "10.0.0.9";
    cfg.nAutoAnswer = 1;
    // Lies outside the 500 to 9000 range that SIP_Construct enforces, yet it is stored as given.
    cfg.nAutoAnswerDelay = 20000;  // not checked here
    // A null tone file leaves the earlier one in place, hence ring.wav is still expected below.
    cfg.szRingFile = nullptr;
    SIP_ReConfig(&cfg);
    EXPECT_EQ(FunctionNames(Stack().Calls()), (ScriptCalls{"unregister_phone", "set_media_strategy"}));
    int delay = 0;
    EXPECT_TRUE(CCallManager::Current()->AutoAnswer(&delay));
    EXPECT_EQ(delay, 20000);
    EXPECT_EQ(CCallManager::Current()->Settings().strDomainIP, "10.0.0.9");
    EXPECT_EQ(CCallManager::Current()->ToneFile(1), "ring.wav");

    Stack().Reset();
    // Differs from the running port 5070, so set_local_addr now comes first. The stored port stays
    // 5070 until the stack sends its local port event.
    cfg.nLocalPort = 5080;
    SIP_ReConfig(&cfg);
    EXPECT_EQ(FunctionNames(Stack().Calls()),
              (ScriptCalls{"set_local_addr", "unregister_phone", "set_media_strategy"}));
    EXPECT_EQ(CCallManager::Current()->Settings().nLocalPort, 5070);  // the stack reports the port
}

TEST_F(AgentConfig, DestructStopsTheStackAndForgetsTheManager) {
    EXPECT_EQ(SIP_Destruct(), 0);  // before any construct
    EXPECT_TRUE(m_overlay.Calls().empty());

    Start();
    // With the overlay marked ready, SIP_Destruct makes exactly one Leave call; the earlier call
    // without a manager made none.
    CCallManager::Current()->SetOverlayReady(true);
    EXPECT_EQ(SIP_Destruct(), 0);
    EXPECT_EQ(CCallManager::Current(), nullptr);
    EXPECT_FALSE(Stack().Initialised());
    EXPECT_FALSE(CCallManager::HasPassword());
    EXPECT_EQ(m_overlay.Calls(), (std::vector<std::string>{"Leave"}));
    EXPECT_EQ(m_crash.uninstalls, 1);
    EXPECT_GE(Stack().Count("uninit_zrphone_core"), 1u);
}

// No SIP_Construct comes first here, so these exports must return their values without a manager.
// A null file name is still refused with -3.
TEST_F(AgentConfig, StubsAndWindowBindingReturnTheirValues) {
    EXPECT_EQ(SIP_UnInitialize(), 0);
    EXPECT_EQ(SIP_StartRecordFile(1, nullptr), -3);
    EXPECT_EQ(SIP_StartRecordFile(1, "f.wav"), 0);
    EXPECT_EQ(SIP_StopRecordFile(1), 0);
    EXPECT_EQ(SIP_IsRecordingFile(1), 0);
    EXPECT_EQ(SIP_SetVADStatus(1), 0);
    EXPECT_EQ(SIP_GetVADStatus(), 0);
    EXPECT_EQ(SIP_SetECStatus(1), 0);
    EXPECT_EQ(SIP_GetECStatus(), 0);
    EXPECT_EQ(VYN_UnSubPresence(1, 2), 0);
    EXPECT_EQ(SIP_BindWindows(77), 0);
    EXPECT_EQ(CCallManager::BoundWindow(), 77);
    EXPECT_EQ(SIP_Destruct(), 0);
    EXPECT_EQ(CCallManager::BoundWindow(), 77);  // the binding outlives the manager
}

}  // namespace
}  // namespace morvik::test
