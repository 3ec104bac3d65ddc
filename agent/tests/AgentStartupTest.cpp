// The overlay start-up, the presence login, the contact records and the callee look-ups, on the
// overlay fake with the scripted stack.
#include <gtest/gtest.h>

#include <cstring>

#include "agent/CCallManager.h"
#include "agent/PresenceTexts.h"
#include "agent/overlay/SipContact.h"
#include "agent/tests/OverlayAgentTest.h"
#include "overlay/Globals.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// DigestLoginTable expects this digest in the login text it sends and in none of the log lines
// written meanwhile.
constexpr char kDigest100[] = "183d2129eaada2474526017111e6f5f7";  // RFC 2617, no qop

std::string CalleeAnswer(const std::string& type, const std::string& contact,
                         const std::string& key = "200") {
    return "{\"resource\":[{\"key\":\"" + key + "\",\"type\":\"" + type +
           "\",\"owner\":\"quorvia\",\"value\":\"relay:udp:" + contact + "\"}]}";
}

// At this scale a silent look-up waits 162 ms (callee) or 148 ms (conference), room enough for
// the fake's answers on its own thread on a loaded machine; answered look-ups end on the answer.
constexpr double kLookupTimeScale = 0.02;

class AgentStartup : public OverlayAgentTest {
protected:
    // ASSERT_EQ leaves only this helper when it fails, so the calling test still runs on.
    void StartWith(const SipAgentCfg& cfg) { ASSERT_EQ(SIP_Construct(&cfg), 0); }
    // Takes the agent through construction, a signalling server, init and start, in the order the
    // overlay start-up needs. The drain comes before Clear so that the callbacks of the start-up
    // are already recorded and dropped, and the test sees only what it causes itself.
    void ReadyWith(const SipAgentCfg& cfg) {
        StartWith(cfg);
        OfferSignalServer();
        ASSERT_EQ(SDK_VYNC_Init(), 0);
        ASSERT_EQ(SDK_VYNC_Start(), 0);
        ASSERT_TRUE(m_vyn.thread.Drain());
        CallbackRecorder::Instance().Clear();
    }
    // The presence server answers every login text with `reply` (none: silent).
    void AnswerLogins(const std::string& reply) {
        // Only texts that begin with "UCS4", the digest login, get the reply; token logins and
        // presence texts pass unanswered. The reply is captured by value because the handler
        // outlives this call. An empty reply leaves the login to run into its time-out.
        m_vyn.node.onSend = [this, reply](const SentMessage& sent) {
            if (reply.empty() || sent.text.compare(0, 4, "UCS4") != 0) return;
            m_vyn.app->OnMessage(0, reply.data(), static_cast<int>(reply.size()), nullptr, nullptr,
                                 nullptr, nullptr);
        };
    }
    Lines SentTexts() {
        Lines texts;
        for (const SentMessage& sent : m_vyn.node.Sent()) texts.push_back(sent.text);
        return texts;
    }
};

// Results 5, 5 and 5 each cost one wait and one callback, and the fourth join gives 0, which lets
// the start-up go on to the relay and the registration.
TEST_F(AgentStartup, JoinRetriesWithDoublingWaitsThenGoesOn) {
    m_vyn.joinResults = {5, 5, 5, 0};
    m_vyn.node.SetPublishAnswers(true);
    Start();
    OfferSignalServer();
    ASSERT_EQ(SDK_VYNC_Init(), 0);
    LogTail log;
    EXPECT_EQ(SDK_VYNC_Start(), 0);
    // The log names the unscaled seconds: 2 + 4 + 8 make 14 s, which the tests' scale of 0.001
    // turns into about 14 ms.
    EXPECT_EQ(Tails(log, "try again after"),
              (Lines{"try again after 2 second.", "try again after 4 second.",
                     "try again after 8 second."}));
    // The registration is reported from the fake's thread, so the thread is drained before the
    // recorder is read.
    ASSERT_TRUE(m_vyn.thread.Drain());
    EXPECT_EQ(Recorded(), (Lines{"callmsg 20 0 Join VYN Failure, error code: 5",
                                 "callmsg 20 0 Join VYN Failure, error code: 5",
                                 "callmsg 20 0 Join VYN Failure, error code: 5", "register 0"}));
    EXPECT_EQ(m_vyn.startRelayCalls, 1);
    EXPECT_TRUE(CCallManager::Current()->OverlayReady());
}

// Seven results come from the list and the eighth is joinResult, 9. Eight tries have seven waits
// between them, and each of the first seven failures is reported by a callback. The last failure
// is only returned, so the last message still names code 7 and no socket is made.
TEST_F(AgentStartup, EightFailedJoinsGiveTheLastResult) {
    m_vyn.joinResults = {1, 2, 3, 4, 5, 6, 7};
    m_vyn.joinResult = 9;
    Start();
    LogTail log;
    EXPECT_EQ(SDK_VYNC_Start(), 9);
    EXPECT_EQ(m_vyn.joinCalls, 8);
    EXPECT_EQ(Tails(log, "try again after").size(), 7u);
    Lines messages = Recorded();
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(messages.back(), "callmsg 20 0 Join VYN Failure, error code: 7");
    EXPECT_EQ(m_vyn.socketCalls, 0);
}

// The single try gives 99 whatever the join returned, here 3, and makes no callback. After that,
// two successful starts still make one socket call, so a start may be repeated.
TEST_F(AgentStartup, TryStartFailsWith99AndTheGlueIsInstalledOnce) {
    Start();
    OfferSignalServer();
    m_vyn.joinResult = 3;
    EXPECT_EQ(SDK_VYNC_Try_Start(), 99);
    EXPECT_EQ(m_vyn.socketCalls, 0);
    EXPECT_TRUE(Recorded().empty());
    m_vyn.joinResult = 0;
    EXPECT_EQ(SDK_VYNC_Try_Start(), 0);
    EXPECT_EQ(SDK_VYNC_Start(), 0);
    EXPECT_EQ(m_vyn.socketCalls, 1);
    // The relay set-up runs again on a later start: its failure gives -1 even though the two
    // starts before it succeeded.
    m_vyn.initRelayResult = false;
    EXPECT_EQ(SDK_VYNC_Start(), -1);
}

TEST_F(AgentStartup, StartPublishesBothContactsAndOnlyTheSipOneRegisters) {
    // The whole start-up runs once for each setting of answerEarly, and the expectations are the
    // same for both.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early);
        m_vyn.node.SetPublishAnswers(true);
        m_vyn.node.answerEarly = early;
        Ready();
        auto published = m_vyn.node.Published();
        ASSERT_EQ(published.size(), 2u);
        EXPECT_EQ(published[0].first, "100");
        EXPECT_EQ(published[0].second,
                  ContactRecord("100", "sip", 60, "127.0.0.1", 8001, "100@127.0.0.1:5060"));
        EXPECT_EQ(published[1].first, "vynp:100");
        EXPECT_EQ(published[1].second,
                  ContactRecord("vynp:100", "vynp", 60, "127.0.0.1", 8001, "127.0.0.1:5060"));
        auto kept = Client().PubedResources();
        ASSERT_EQ(kept.size(), 2u);
        // Each kept resource carries its own withdrawal, which is the published record with an
        // expiry of 0 in place of 60.
        EXPECT_EQ(kept[0].withdrawal,
                  ContactRecord("100", "sip", 0, "127.0.0.1", 8001, "100@127.0.0.1:5060"));
        // The second round uses the same fixture, so the agent, the client and the node's list are
        // all reset here; otherwise the count of 2 would include the first round.
        ASSERT_EQ(SIP_Destruct(), 0);
        Client().ResetForTest();
        m_vyn.node.Clear();
    }
}

// Both published contacts are answered, yet just one "register 0" may be recorded.
TEST_F(AgentStartup, RegistrationIsReportedForTheSipContactOnly) {
    m_vyn.node.SetPublishAnswers(true);
    Start();
    OfferSignalServer();
    SDK_VYNC_Init();
    ASSERT_EQ(SDK_VYNC_Start(), 0);
    ASSERT_TRUE(m_vyn.thread.Drain());
    EXPECT_EQ(Recorded(), (Lines{"register 0"}));
    m_vyn.node.SetPublishAnswers(false);  // an answer without a node registers nothing
    CallbackRecorder::Instance().Clear();
    // This is the key whose answer did report a registration above, so the silence comes from the
    // missing node and not from the key.
    Client().SetValue(true, "100", "x");
    ASSERT_TRUE(m_vyn.thread.Drain());
    EXPECT_TRUE(Recorded().empty());
}

// A signalling STUN error makes the agent reconnect. That adds four publications to those of the
// start-up: two withdrawals with expiry 0, "100" first and then "vynp:100", followed by the two
// contacts with expiry 60.
TEST_F(AgentStartup, ReconnectWithdrawsAndPublishesAgain) {
    Ready();
    size_t before = m_vyn.node.Published().size();
    Stack().Emit(0, EVT_SIGNALING_STUN_ERROR, 0);
    // This is the last callback of the reconnect, so the publications are read only once it has
    // arrived.
    ASSERT_TRUE(
        CallbackRecorder::Instance().WaitForLine("callmsg 18 0 VYNC Reconnected and Register OK."));
    auto published = m_vyn.node.Published();
    ASSERT_EQ(published.size(), before + 4);
    EXPECT_NE(published[before].second.find("\"expires\":\"0\""), std::string::npos);
    EXPECT_EQ(published[before].first, "100");
    EXPECT_NE(published[before + 1].second.find("\"expires\":\"0\""), std::string::npos);
    EXPECT_EQ(published[before + 1].first, "vynp:100");
    EXPECT_NE(published[before + 2].second.find("\"expires\":\"60\""), std::string::npos);
    // The withdrawn entries must have left the list; if they stayed, it would hold four.
    EXPECT_EQ(Client().PubedResources().size(), 2u);
    EXPECT_EQ(m_overlay.Calls().size(), 0u);  // the adapter itself withdrew
    EXPECT_EQ(Recorded(), (Lines{"callmsg 21 210 (null)", "callmsg 16 0 Signaling Stun Error.",
                                 "callmsg 18 0 VYNC Reconnected and Register OK."}));
}

// With nTokenAuthen set to 1 the login is a UCS8 text with the token appended directly behind the
// closing brace. The heartbeat text carries the token in the same place.
TEST_F(AgentStartup, PresenceLoginByToken) {
    Start();
    EXPECT_EQ(SDK_UCS_Init(), -1);  // the overlay is not ready
    EXPECT_TRUE(Recorded().empty());
    SIP_Destruct();
    SipAgentCfg cfg = ValidCfg();
    cfg.nTokenAuthen = 1;
    ReadyWith(cfg);
    LogTail log;
    EXPECT_EQ(SDK_UCS_Init(), 0);
    EXPECT_EQ(SentTexts(),
              (Lines{"UCS8{\"id\":\"100\",\"msgId\":0,\"extraInfo\":\"ext\"}t0kenXYZ"}));
    EXPECT_EQ(m_vyn.heartbeats, (Lines{"UCS7{\"id\":\"100\"}t0kenXYZ/10"}));
    EXPECT_TRUE(CCallManager::Current()->UcsLoggedIn());
    EXPECT_TRUE(Client().UcsAnswered());
    // The tail was opened after ReadyWith, so these are the lines of the login itself, and none
    // may show the token.
    for (const std::string& line : log.NewLines())
        EXPECT_EQ(line.find("t0kenXYZ"), std::string::npos);
}

// The result of the failed look-up, 22, is returned unchanged, and the callback carries code 0
// instead.
TEST_F(AgentStartup, PresenceServerNotFound) {
    Ready();
    m_vyn.presenceResult = 22;
    EXPECT_EQ(SDK_UCS_Init(), 22);
    EXPECT_EQ(Recorded(), (Lines{"callmsg 7 0 UCService Not Found."}));
}

// One login: the server's reply (empty for a silent server), the result of SDK_UCS_Init, and the
// callbacks in the order they must arrive.
struct LoginRow {
    std::string reply;
    int result;
    Lines callbacks;
};

// Status 0 is not enough for success, since an empty uid also fails. A negative status is reported
// as 600 minus the status: -2 gives 602 and -93 gives 693. The general failure follows that
// message. Silence gives -2 and a time-out message instead.
TEST_F(AgentStartup, DigestLoginTable) {
    const std::vector<LoginRow> rows = {
        {"UCS5{\"status\":0,\"user\":{\"uid\":\"u-77\"}}", 0, {}},
        {"UCS5{\"status\":0,\"user\":{\"uid\":\"\"}}",
         -1,
         {"callmsg 11 0 Authentication Failure."}},
        {"UCS5{\"status\":-2}",
         -1,
         {"callmsg 21 602 Password Error!", "callmsg 11 0 Authentication Failure."}},
        {"UCS5{\"status\":-93}",
         -1,
         {"callmsg 21 693 No such user!", "callmsg 11 0 Authentication Failure."}},
        {"", -2, {"callmsg 12 0 Authentication TimeOut."}},
    };
    for (const LoginRow& row : rows) {
        SCOPED_TRACE(row.reply);
        Ready();
        AnswerLogins(row.reply);
        LogTail log;
        EXPECT_EQ(SDK_UCS_Init(), row.result);
        ASSERT_TRUE(m_vyn.thread.Drain());
        EXPECT_EQ(Recorded(), row.callbacks);
        // The login text goes out before any answer, so it is the same for every row.
        EXPECT_EQ(SentTexts(),
                  (Lines{std::string("UCS4{\n\t\"mobile\":\t\"100\",\n\t\"password\":\t\"") +
                         kDigest100 + "\",\n\t\"salt\":\t\"\"\n}"}));
        for (const std::string& line : log.NewLines())
            EXPECT_EQ(line.find(kDigest100), std::string::npos);
        // Each row needs a client that has not logged in and an empty list of sent texts, so
        // everything is reset before the next one.
        SIP_Destruct();
        Client().ResetForTest();
        m_vyn.node.Clear();
    }
}

// Covers two rules of the stored answer: it is accepted only while a login waits for it, and a
// later login must not take the old one for its own answer.
TEST_F(AgentStartup, ALaterLoginWaitsForANewAnswerAndCarriesTheStoredOne) {
    Ready();
    // A UCS5 that answers no login is dropped.
    std::string stray = "UCS5{\"status\":0,\"user\":{\"uid\":\"evil\"}}";
    m_vyn.app->OnMessage(0, stray.data(), static_cast<int>(stray.size()), nullptr, nullptr, nullptr,
                         nullptr);
    EXPECT_FALSE(Client().UcsAnswered());
    AnswerLogins("UCS5{\"status\":0,\"user\":{\"uid\":\"u-77\"}}");
    ASSERT_EQ(SDK_UCS_Init(), 0);
    ASSERT_TRUE(m_vyn.thread.Drain());
    // The server falls silent, so the second login can end only by timing out. If the stored
    // "u-77" counted as its answer, the callback awaited below would not come.
    AnswerLogins("");
    CCallManager::ReportVYNError(38);  // SWITCH_UCS: re-authentication
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForLine("callmsg 12 0 Authentication TimeOut."));
    Lines texts = SentTexts();
    ASSERT_EQ(texts.size(), 2u);
    // The last five characters are the closing brace of the login text and the stored uid behind
    // it.
    EXPECT_EQ(texts[1].substr(texts[1].size() - 5), "}u-77");
    // The time-out leaves the uid of the first login in place.
    EXPECT_EQ(Client().UcsAnswer(), "u-77");
}

TEST_F(AgentStartup, PresenceTextsByteForByte) {
    EXPECT_EQ(PresencePublicationText("100", 1, "ext"),
              "UCS1{\"id\":\"100\",\"pres\":1,\"extraInfo\":\"ext\"}");
    EXPECT_EQ(PresenceSubscriptionText("100"),
              std::string("UCS2{\"id\":\"100\",\"msgId\":") + VYNFramework::kDigestNonce + "}");
    EXPECT_EQ(PresenceHeartbeatText("100"), "UCS7{\"id\":\"100\"}");
    EXPECT_EQ(TokenLoginText("100", "x"), "UCS8{\"id\":\"100\",\"msgId\":0,\"extraInfo\":\"x\"}");
    // The two messages below are reported through the callbacks of a constructed agent; the
    // overlay itself need not be started.
    Start();
    CDHTApplication app;
    for (const std::string text : {"UCS0{\"list\":[1,2]}", "UCS6{\"status\":\"-1009\"}"})
        app.OnMessage(0, text.data(), static_cast<int>(text.size()), nullptr, nullptr, nullptr,
                      nullptr);
    // The list of UCS0 is passed on as its raw text, "[1,2]", while a failed UCS6 becomes a fixed
    // message.
    EXPECT_EQ(Recorded(), (Lines{"callmsg 5 0 [1,2]", "callmsg 9 0 Sub Presence Failure."}));
}

TEST_F(AgentStartup, ContactRecordOf1001) {
    EXPECT_EQ(ContactRecord("1001", "sip", 60, "192.168.1.5", 8001, "1001@10.0.0.9:5060"),
              "{\"key\":\"1001\",\"type\":\"sip\",\"sub_type\":\"new\",\"service_type\":\"client\","
              "\"owner\":\"quorvia\",\"expires\":\"60\",\"from\":{\"tt\":\"host\",\"ht\":\"udp\","
              "\"ip\":\"192.168.1.5\",\"port\":\"8001\"},\"load_info\":{\"service_load\":\"0\","
              "\"outbound_bandwidth\":\"0\",\"cpu_usage\":\"0\",\"mem_usage\":\"0\","
              "\"disk_usage\":\"0\",\"isp\":\"0\",\"domain\":\"0\"},"
              "\"value\":\"relay:udp:1001@10.0.0.9:5060\"}");
    std::string withdrawal =
        ContactRecord("1001", "sip", 0, "192.168.1.5", 8001, "1001@10.0.0.9:5060");
    std::string published =
        ContactRecord("1001", "sip", 60, "192.168.1.5", 8001, "1001@10.0.0.9:5060");
    // The search includes the quotes, so it finds the expiry and not the 60 at the end of "5060".
    // Four characters, the quoted 60, are replaced by the quoted 0; nothing else may differ
    // between the two records.
    size_t at = published.find("\"60\"");
    EXPECT_EQ(withdrawal, published.replace(at, 4, "\"0\""));

    // What stands before the contact is dropped, with or without "relay:". A colon alone makes no
    // prefix: "a:5060" comes back whole.
    const std::vector<std::pair<std::string, std::string>> contacts = {
        {"relay:udp:1001@10.0.0.9:5060", "1001@10.0.0.9:5060"},
        {"udp:1001@10.0.0.9:5060", "1001@10.0.0.9:5060"},
        {"a:5060", "a:5060"},
        {"plain", "plain"},
    };
    for (const auto& [value, contact] : contacts)
        EXPECT_EQ(ParseSipContact(value), contact) << value;
    EXPECT_TRUE(IsCalleeContact("200@127.0.0.1:5062", "200"));
    // Each text breaks one rule: another number, a host name, port 0, a port above 65535, five
    // address parts, a longer number that ends in 200, no port, no number.
    for (const char* bad :
         {"201@127.0.0.1:5062", "200@host:5062", "200@127.0.0.1:0", "200@127.0.0.1:70000",
          "200@1.2.3.4.5:1", "x200@1.2.3.4:1", "200@1.2.3.4", "@1.2.3.4:1"})
        EXPECT_FALSE(IsCalleeContact(bad, "200")) << bad;
}

// One look-up. In a scripted answer the second value is 1 when the answer ends the look-up, and a
// non-zero third value sends it under that earlier transaction. An empty script means silence.
struct LookupRow {
    std::string name;
    std::vector<FakeAnswer> script;
    int result;
    std::string contact;
};

// Separates the two failures: 404 when the look-up ended without a usable contact, 408 when
// nothing came. A record with the wrong number, type or address form counts as no contact.
TEST_F(AgentStartup, CalleeLookupTable) {
    Ready();
    // At the usual scale of 0.001 the callee wait of 8.1 s would shrink to about 8 ms, too short
    // for answers from another thread.
    const ScopedTimeScale waits(kLookupTimeScale);
    const std::string good = CalleeAnswer("sip", "200@127.0.0.1:5062");
    const std::vector<LookupRow> rows = {
        {"found", {{good, 0, 0}, {"", 1, 0}}, 0, "200@127.0.0.1:5062"},
        {"found, duplicate",
         {{"{\"resource\":[{\"key\":\"200\",\"type\":\"sip\",\"value\":\"relay:udp:200@127.0.0.1:"
           "5062\"},"
           "{\"key\":\"200\",\"type\":\"sip\",\"value\":\"relay:udp:200@127.0.0.1:5062\"}]}",
           1, 0}},
         0,
         "200@127.0.0.1:5062"},
        {"ended without a value", {{"", 1, 0}}, 404, ""},
        {"silent", {}, 408, ""},
        {"another user's contact", {{CalleeAnswer("sip", "201@127.0.0.1:5062"), 1, 0}}, 404, ""},
        {"not a sip record", {{CalleeAnswer("vynp", "200@127.0.0.1:5062"), 1, 0}}, 404, ""},
        {"host name", {{CalleeAnswer("sip", "200@evil.example:5062"), 1, 0}}, 404, ""},
        {"late answer of an earlier look-up",
         {{CalleeAnswer("sip", "200@10.9.9.9:1"), 1, 1}, {good, 1, 0}},
         0,
         "200@127.0.0.1:5062"},
    };
    for (bool early : {false, true}) {
        m_vyn.node.answerEarly = early;
        for (const LookupRow& row : rows) {
            SCOPED_TRACE(row.name + (early ? " (early)" : ""));
            m_vyn.node.SetScript("200", row.script);
            // Starts empty for each row, so the check below also shows that a failed look-up
            // writes no contact.
            std::string contact;
            EXPECT_EQ(Client().GetSipCallee("200", &contact), row.result);
            EXPECT_EQ(contact, row.contact);
            // A look-up can return while an answer is still queued, as in "found", where the value
            // comes before the end. Draining keeps it out of the next row.
            ASSERT_TRUE(m_vyn.thread.Drain());
        }
    }
    EXPECT_EQ(m_vyn.node.Conditions().back(), "{\"key\":\"200\"}");
}

// A look-up that timed out leaves its transaction number behind, and answers under that number
// must not count for anyone else.
TEST_F(AgentStartup, ALateAnswerNeverReachesTheNextLookup) {
    Ready();
    const ScopedTimeScale waits(kLookupTimeScale);
    m_vyn.node.SetScript("200", {});
    std::string contact;
    ASSERT_EQ(Client().GetSipCallee("200", &contact), 408);
    unsigned timedOut = m_vyn.node.LastTransaction();
    Client().OnCalleeAnswer("200", "x", 1, 1, timedOut);  // the slot is free already
    // During the look-up of 300 a contact arrives under the timed-out number, then the look-up's
    // own empty end. The result is therefore 404, an ended look-up, and not 408.
    m_vyn.node.SetScript("300",
                         {{CalleeAnswer("sip", "200@127.0.0.1:5062"), 0, timedOut}, {"", 1, 0}});
    EXPECT_EQ(Client().GetSipCallee("300", &contact), 404);
}

// Conference look-ups report an end without a record as -1 and silence as -2, not as 404 and 408.
// Their script is filed under the whole condition text, while callee scripts use the bare number.
TEST_F(AgentStartup, ConferenceLookup) {
    Ready();
    const ScopedTimeScale waits(kLookupTimeScale);
    const std::string key = "{\"key\":\"conference\"}";
    m_vyn.node.SetScript(key, {{CalleeAnswer("conf", "c7@127.0.0.1:5064", "conference"), 1, 0}});
    std::string contact;
    EXPECT_EQ(Client().GetSipConfer(&contact), 0);
    EXPECT_EQ(contact, "c7@127.0.0.1:5064");
    m_vyn.node.SetScript(key, {{"", 1, 0}});
    EXPECT_EQ(Client().GetSipConfer(&contact), -1);
    m_vyn.node.SetScript(key, {});
    EXPECT_EQ(Client().GetSipConfer(&contact), -2);
}

// The count goes in as the capacity and comes out as the number of entries written. With no relay
// known the result is 0 and the count keeps its value.
TEST_F(AgentStartup, RelayListExport) {
    Start();
    RelayServerInfo out[2];
    // Filling the array with 0x7f makes an untouched entry recognisable: its index reads
    // 0x7f7f7f7f.
    std::memset(out, 0x7f, sizeof(out));
    int count = 5;
    EXPECT_EQ(Get_RelayServer(out, &count), 0);  // none known
    EXPECT_EQ(count, 5);
    iRelayServer relay = FakeVYNImports::Relay("10.0.0.1", 9001, 5001);
    relay.dScore = 4.5;
    relay.dDelay = 11;
    relay.dLossRate = 0.25;
    relay.dJitter = 3;
    relay.dLateRate = 0.5;
    m_vyn.relays = {relay, FakeVYNImports::Relay("10.0.0.2", 9002, 5002),
                    FakeVYNImports::Relay("10.0.0.3", 9003, 5003)};
    // Three relays are known but there is room for one, so only the first is written, with an
    // index that starts at 1.
    count = 1;
    EXPECT_EQ(Get_RelayServer(out, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0].nIndex, 1);
    EXPECT_EQ(out[0].dDelay, 11);
    EXPECT_EQ(out[0].dLossRate, 0.25);
    EXPECT_EQ(out[0].dJitter, 3);
    EXPECT_EQ(out[0].dLateRate, 0.5);
    EXPECT_EQ(out[0].nPort, 9001);
    EXPECT_STREQ(out[0].szIP, "10.0.0.1");
    EXPECT_EQ(out[1].nIndex, 0x7f7f7f7f);  // beyond the capacity nothing is written
    // Without an output array the result is 0, although relays are known by now.
    EXPECT_EQ(Get_RelayServer(nullptr, &count), 0);
}

}  // namespace
}  // namespace morvik::test
