// The overlay adapter on the in-process overlay fake.
#include <gtest/gtest.h>

#include <cstring>

#include "agent/CCallManager.h"
#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/Md5Digest.h"
#include "agent/tests/FakeVYN.h"
#include "agent/tests/ScriptedAgentTest.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// Fixture that drives the CVYNClient singleton against the fake imports in m_vyn. The client
// outlives each test, so it is reset both before use and at the end; nothing joined or stored by
// one test is left to the next.
class AgentAdapter : public AgentTest {
protected:
    AgentAdapter() {
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(&m_vyn);
        Start();
        CallbackRecorder::Instance().Clear();
    }
    ~AgentAdapter() override {
        // m_vyn is destroyed soon after this body ends. The fake's thread is therefore drained
        // first, the agent and the client are cleared while the imports still stand, and the
        // imports are taken out last.
        m_vyn.thread.Drain();
        SIP_Destruct();
        CVYNClient::Instance().ResetForTest();
        InstallVYNImports(nullptr);
    }
    CVYNClient& Client() { return CVYNClient::Instance(); }
    // An ASSERT returns from the function it is in, so a failed join ends this helper and marks
    // the test as failed, but the test body goes on.
    void Joined() { ASSERT_EQ(Client().Join("10.1.1.1", 7000, "100", "s3cr3tPw", "", false), 0); }

    FakeVYNImports m_vyn;
};

TEST_F(AgentAdapter, JoinSendsTheLoginDigest) {
    LogTail log;
    Joined();
    EXPECT_EQ(m_vyn.lastAuthen, "183d2129eaada2474526017111e6f5f7");  // RFC 2617 without qop
    EXPECT_EQ(m_vyn.lastUser, "100");
    EXPECT_EQ(m_vyn.lastBootIp, "10.1.1.1");
    EXPECT_EQ(m_vyn.lastBootPort, 7000);
    EXPECT_EQ(Client().Node(), &m_vyn.node);
    EXPECT_EQ(m_vyn.app->OnCommand(1, "", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Client().TryJoin("10.1.1.1", 7000, "100", "", "tok-123", true), 0);
    EXPECT_EQ(m_vyn.lastAuthen, "tok-123");
    EXPECT_EQ(m_vyn.logonRoom, 1);
    for (const std::string& line : log.NewLines()) {
        EXPECT_EQ(line.find("183d2129"), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cr3tPw"), std::string::npos) << line;
    }
}

TEST_F(AgentAdapter, Md5Texts) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
    // Two digits for each of the 3 bytes and the terminating zero make 7; the returned 6 leaves
    // the zero out.
    char out[7];
    EXPECT_EQ(char_to_hexstring(bytes, 3, out), 6);
    EXPECT_STREQ(out, "00abff");
}

// One row of the OnMessage table. replyRoom goes in as the reply length and, when a reply is
// written, comes back as the length of the text.
struct MessageCase {
    int id;
    std::string text;
    int replyRoom;
    bool replied;
    Lines callbacks;
};

TEST_F(AgentAdapter, OnMessageTable) {
    // The rows sit around two limits. Nine characters with id 1000 raise no callback while ten do,
    // and the callback's second number is then the text length (11 for "hello there"). The 17
    // characters of the reply and its zero need 18 bytes, so 18 is the least room that gets one.
    // The callback does not depend on the reply: the row with room 0 still expects one.
    const std::vector<MessageCase> cases = {
        {1000, "123456789", 64, true, {}},
        {1000, "1234567890", 0, false, {"callmsg 24 10 1234567890"}},
        {999, "1234567890", 17, false, {}},
        {1000, "hello there", 18, true, {"callmsg 24 11 hello there"}},
        {0, "UCS0{\"l\":[{\"id\":\"7\"}]}", 64, true, {"callmsg 5 0 [{\"id\":\"7\"}]"}},
        {0, "UCS0 no array here", 64, true, {}},
        {0, "UCS6{\"status\":\"-1008\"}", 64, true, {"callmsg 8 0 Pub Presence Failure."}},
        {0, "UCS5{\"status\":-2}", 64, true, {}},  // no login was sent: not an answer
    };
    CDHTApplication app;
    for (const MessageCase& row : cases) {
        SCOPED_TRACE(row.text);
        CallbackRecorder::Instance().Clear();
        char reply[64];
        // Filled with 'x' so that an untouched buffer can be told from a written one. It also
        // holds no zero, so the text comparison passes only when OnMessage writes the terminator.
        std::memset(reply, 'x', sizeof(reply));
        int replyLength = row.replyRoom;
        bool replied = false;
        app.OnMessage(row.id, row.text.data(), static_cast<int>(row.text.size()), reply,
                      &replyLength, &replied, nullptr);
        EXPECT_EQ(replied, row.replied);
        if (row.replied) {
            EXPECT_STREQ(reply, "Message Received.");
            EXPECT_EQ(replyLength, 17);
        } else {
            EXPECT_EQ(reply[0], 'x');
        }
        EXPECT_EQ(Recorded(), row.callbacks);
    }
}

TEST_F(AgentAdapter, LoginAnswerIsStoredAndNeverLogged) {
    CDHTApplication app;
    LogTail log;
    Joined();
    Client().SendLoginToUCS("UCS4{}");
    std::string text = "UCS5{\"status\":0,\"user\":{\"uid\":\"secret-session-uid\"}}";
    app.OnMessage(0, text.data(), static_cast<int>(text.size()), nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_TRUE(Client().UcsAnswered());
    EXPECT_EQ(Client().UcsAnswer(), "secret-session-uid");
    for (const std::string& line : log.NewLines())
        EXPECT_EQ(line.find("secret-session"), std::string::npos) << line;
    Client().SendLoginToUCS("UCS4{}");
    std::string refused = "UCS5{\"status\":-93}";
    app.OnMessage(0, refused.data(), static_cast<int>(refused.size()), nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(m_vyn.heartbeats, (Lines{"/45"}));
}

// Error 35 with a null node leaves the client without one. The first real node is stored and
// starts the relays; a second one replaces it without initialising the relays again.
TEST_F(AgentAdapter, ReconnectedErrorReplacesTheNode) {
    CDHTApplication app;
    app.OnError(35, "", 0, nullptr, nullptr);
    EXPECT_EQ(Client().Node(), nullptr);
    EXPECT_EQ(m_vyn.initRelayCalls, 0);
    app.OnError(35, "", 0, &m_vyn.node, nullptr);
    EXPECT_EQ(Client().Node(), &m_vyn.node);
    EXPECT_EQ(m_vyn.initRelayCalls, 1);
    EXPECT_EQ(m_vyn.startRelayCalls, 1);
    FakeDHTNode other(m_vyn.thread);
    app.OnError(35, "", 0, &other, nullptr);
    EXPECT_EQ(Client().Node(), &other);
    EXPECT_EQ(m_vyn.initRelayCalls, 1);
    EXPECT_EQ(CCallManager::Current()->LastVYNError(), 35);
    // `other` dies with this body, before the fixture resets the client, so the client must let go
    // of it here.
    Client().SetNode(nullptr);
}

TEST_F(AgentAdapter, CommandsSwitchSendingToTheSignallingNode) {
    Joined();
    CDHTApplication app;
    char reply[8] = "";
    int replyLength = 8;
    bool processed = false;
    app.OnCommand(1, "", 0, reply, &replyLength, &processed);
    EXPECT_TRUE(processed);
    EXPECT_EQ(replyLength, 8);
    EXPECT_EQ(Client().SendToSN("abc", 3), 0);
    app.OnCommand(2, "", 0, reply, &replyLength, &processed);
    // While command 2 has sending switched off the call still returns 0, so only the fake node's
    // request list shows that "def" did not go out.
    EXPECT_EQ(CCallManager::SendMsg2SN("def", 3), 0);
    app.OnCommand(1, "", 0, reply, &replyLength, &processed);
    EXPECT_EQ(Client().SendToSN("ghi", 3), 0);
    EXPECT_EQ(m_vyn.node.Requests(), (Lines{"abc", "ghi"}));
}

TEST_F(AgentAdapter, RelaysForACallAndNewStunServers) {
    m_vyn.relays = {FakeVYNImports::Relay("10.0.0.1", 9001, 5001, 0),
                    FakeVYNImports::Relay("10.0.0.2", 9002, 5002, 1),
                    FakeVYNImports::Relay("10.0.0.3", 9003, 5003, 2)};
    std::string address;
    Lines stuns;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(Client().GetNewStunServer(&address), 0);
        stuns.push_back(address);
    }
    EXPECT_EQ(stuns, (Lines{"10.0.0.1:9001", "10.0.0.2:9002", "10.0.0.3:9003"}));
    EXPECT_EQ(Client().GetNewStunServer(&address), -1);
    Client().ClearRelayServers();  // call end
    // The result counts the servers not handed out yet, the returned one included: 3 right after
    // the clear, and 1 further down, when only the third is left.
    EXPECT_EQ(Client().GetNewStunServer(&address), 3);

    AgentSeams::Install(static_cast<IVYNClient*>(&Client()));
    EXPECT_EQ(CCallManager::Current()->GetRelayAndSetToSDK(), 0);
    // The recording overlay is put back before the ASSERT below, which may leave the test early.
    AgentSeams::Install(static_cast<IVYNClient*>(&m_overlay));
    auto added = Stack().Calls("sdk_add_relay_server");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].args, (Lines{"10.0.0.1", "9001", "0", "0", "BJ"}));
    EXPECT_EQ(added[1].args, (Lines{"10.0.0.2", "9002", "0", "1", "BJ"}));
    EXPECT_EQ(Client().GetNewStunServer(&address), 1);  // the third, not handed out yet
    EXPECT_EQ(address, "10.0.0.3:9003");

    m_vyn.relayFail = true;
    std::vector<RelayServerEntry> entries;
    EXPECT_EQ(Client().GetRelayServers(&entries), -1);
    m_vyn.relayFail = false;
    m_vyn.relays.clear();
    EXPECT_EQ(Client().GetRelayServers(&entries), -1);
    std::vector<iRelayServer> list;
    EXPECT_FALSE(Client().GetRelayServerList(&list));
}

TEST_F(AgentAdapter, SignallingServerValues) {
    Joined();
    struct Row {
        Lines answers;
        int result;
        std::string address;
        int port;
    };
    auto answer = [](const std::string& value) {
        return "{\"resource\":[{\"key\":\"SignalTraverser\",\"value\":\"" + value + "\"}]}";
    };
    const std::vector<Row> rows = {
        {{answer("udp:10.0.0.1:3478")}, 0, "10.0.0.1", 3478},
        {{answer("udp:0.0.0.0:3478")}, -1, "0.0.0.0", 3478},
        {{answer("udp:10.0.0.1:0")}, -1, "10.0.0.1", 0},
        {{}, -1, "", 0},
        {{"not json", "{\"other\":1}", "{\"resource\":[5]}"}, -1, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answers.empty() ? "no answer" : row.answers[0]);
        m_vyn.node.SetAnswers("SignalTraverser", row.answers);
        LogTail log;
        // New for every row, so an output that was not written shows up as "" and 0.
        std::string address;
        int port = 0;
        EXPECT_EQ(Client().GetSignalStun(&address, &port), row.result);
        EXPECT_EQ(address, row.address);
        EXPECT_EQ(port, row.port);
        m_vyn.thread.Drain();
        if (row.answers.empty()) {
            EXPECT_TRUE(log.Saw("VYN_Client_Get SignalSTUN, TimeOut."));
        }
    }
    EXPECT_EQ(m_vyn.node.Conditions().at(0), "{\"key\":\"SignalTraverser\"}");
}

TEST_F(AgentAdapter, LookUpAnswersAddEachValueOnce) {
    Joined();
    std::string text =
        "{\"resource\":[{\"key\":\"SignalTraverser\",\"value\":\"udp:1.2.3.4:1\"},"
        "{\"key\":\"SignalTraverser\",\"value\":\"udp:1.2.3.4:1\"},"
        "{\"key\":\"SignalTraverser\",\"value\":\"\"},"
        "{\"key\":\"SignalTraverser\",\"value\":\"udp:5.6.7.8:2\"}]}";
    LogTail log;
    Client().OnLookupAnswer("SignalTraverser", text.data(), static_cast<int>(text.size()), 1);
    // Four entries come in: the second repeats the first and the third is empty, so two values
    // stay, in the order they came.
    EXPECT_EQ(Client().SignalServers(), (Lines{"udp:1.2.3.4:1", "udp:5.6.7.8:2"}));
    Lines lines = log.NewLines();
    auto has = [&](const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Value udp:1.2.3.4:1 already exist."));
    EXPECT_TRUE(has("ParseRespValueOfVynGet  Value empty."));
    // A value cut by its length is read only within it.
    Client().OnLookupAnswer("SignalTraverser", text.data(), 20, 0);
    // The first 20 bytes stop right after the first "key": and hold no value, so the count stays
    // at 2.
    EXPECT_EQ(Client().SignalServers().size(), 2u);
}

TEST_F(AgentAdapter, MessagesToOtherUsersAndThePresenceServer) {
    EXPECT_EQ(Client().SendShortMsg("200", "hi", 2), -1);  // not joined
    Joined();
    EXPECT_EQ(Client().SendShortMsg("2001234567890123456789012345678901", "hello", 5), 0);
    Client().SetUcsAnswer("tok");
    EXPECT_EQ(Client().SendToUCS("UCS2{}"), 0);
    auto sent = m_vyn.node.Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The key is cut to 31 characters: 5 for "vynp:" and the first 26 of the 34 digits.
    EXPECT_EQ(sent[0].key, "vynp:20012345678901234567890123");
    EXPECT_EQ(sent[0].messageId, 1000);
    EXPECT_TRUE(sent[0].flag);
    EXPECT_EQ(sent[1].key, "UCService");
    EXPECT_EQ(sent[1].messageId, 0);
    // The stored answer is appended to the text, which goes out with id 0; the short message above
    // used 1000, the id under which OnMessage takes user texts.
    EXPECT_EQ(sent[1].text, "UCS2{}tok");
    EXPECT_FALSE(sent[1].flag);
}

}  // namespace
}  // namespace morvik::test
