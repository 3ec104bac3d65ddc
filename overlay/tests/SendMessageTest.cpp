// Custom messages against the super-node double: Local_Send_Message to a peer, to the node
// itself, redirected, refused and unanswered; Remote_Custom_Msg_Handler serving a peer's message,
// its repeats and kick notices; and two ends meeting through the double's relay.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "ClientScenarioSupport.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"

namespace clienttest {
namespace {

// Drives a joined client node against a super-node double whose answers are scripted for a node
// and a method. Sends start through the node interface or straight from a parameter object. What
// comes back passes through the send callback or the application object into one shared journal,
// which the tests wait on and then read. Log lines and the transaction count tell when an exchange
// is really over, and the datagrams the double recorded show what went over the wire. A script has
// to be set before the send it is meant for, and the journal waited on before it is compared.
constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
constexpr int kPeer = SuperNodeDouble::kRemotePeer;

// What the application and the send callback saw, in the order they saw it.
class Journal {
public:
    // The strings are owned copies, so a report can be read long after the callback's pointers are
    // gone.
    struct Report {  // one OnSendMessageResponse
        std::string destination;
        std::string peer_name;
        std::string peer_ip;
        uint16_t peer_port = 0;
        // The tests expect 1 with a delivered message and 0 with a failure.
        int count = 0;
        unsigned id = 0;
        // -1 stands for a callback that came without a message id pointer.
        int message_id = 0;
        std::optional<std::string> text;  // null on failure
        bool final = false;
    };
    struct Message {  // one OnMessage
        int id = 0;
        std::string text;
        std::string from_name;
        std::string from_ip;
        uint16_t from_port = 0;
    };
    // The report and its entry in the order list are added under one lock, so the list can't
    // disagree with the two vectors about which came first.
    void add_report(Report report) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(std::move(report));
        m_order.emplace_back("report");
        m_changed.notify_all();
    }
    void add_message(Message message) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(std::move(message));
        m_order.emplace_back("message");
        m_changed.notify_all();
    }
    // Both numbers are totals since the fixture was made, not further arrivals, so a loop must
    // pass its earlier size plus one. They are lower bounds too: wait(1) also succeeds with two
    // reports, so a test that wants exactly one has to check the size afterwards. Returns false
    // when 8 seconds pass first.
    bool wait(size_t reports, size_t messages = 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(8), [&] {
            return m_reports.size() >= reports && m_messages.size() >= messages;
        });
    }
    // Returns a copy made under the lock, so a test can walk through it while a late callback
    // still appends.
    std::vector<Report> reports() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> order() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<Message> m_messages;
    std::vector<std::string> m_order;
};

// Turns a send callback into a journal report. It holds only a reference, so the journal has to
// outlive it.
class SendAnswers : public ISendMessageCallBack {
public:
    explicit SendAnswers(Journal& journal) : m_journal(journal) {}
    int OnSendMessageResponse(NodeName* destination, PeerAddress* peer, int count, unsigned id,
                              int* message_id, const char* text, int length, bool final,
                              bool*) override {
        Journal::Report report;
        report.destination = destination->name;
        // Without a peer the name and ip stay empty and the port stays 0.
        if (peer != nullptr) {
            // The length is bounded at 32 because a name that fills its field need not have a
            // terminating zero.
            report.peer_name.assign(peer->name.name, strnlen(peer->name.name, 32));
            report.peer_ip = peer->address.udp_ip;
            report.peer_port = peer->address.udp_port;
        }
        report.count = count;
        report.id = id;
        report.message_id = message_id ? *message_id : -1;
        // A null text leaves the optional unset, while a text of length 0 gives an empty string.
        // The tests tell failure from an empty answer by this difference. The length is taken from
        // the argument, not from a terminator.
        if (text != nullptr) report.text = std::string(text, static_cast<size_t>(length));
        report.final = final;
        m_journal.add_report(std::move(report));
        return 0;
    }

private:
    Journal& m_journal;
};

// Writes its reply text into the reply buffer; a reply length other than -1 is set as well.
class MessageApp : public TestApp {
public:
    explicit MessageApp(Journal& journal) : m_journal(journal) {}
    // Sets what later messages are answered with, until the next call. With -1, OnMessage leaves
    // the length variable as it was handed in; with 0 it sets the length to 0 although text was
    // written.
    void reply_with(const std::string& text, int length = -1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = text;
        m_length = length;
    }
    int OnMessage(int id, const char* text, int length, char* reply, int* reply_length, bool*,
                  PeerAddress* from) override {
        {
            // This lock ends with the block, before the journal takes its own, so the two mutexes
            // are never held together.
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copies the characters without a terminating zero, and nothing at all for an empty
            // reply.
            std::memcpy(reply, m_reply.data(), m_reply.size());
            if (m_length >= 0) *reply_length = m_length;
        }
        Journal::Message message;
        message.id = id;
        message.text.assign(text, static_cast<size_t>(length));
        message.from_name.assign(from->name.name, strnlen(from->name.name, 32));
        message.from_ip = from->address.udp_ip;
        message.from_port = from->address.udp_port;
        // Recorded last, after the reply buffer is filled, so a test that sees the message knows
        // that its reply is already written.
        m_journal.add_message(std::move(message));
        return 0;
    }

private:
    Journal& m_journal;
    std::mutex m_mutex;
    std::string m_reply;  // guarded by m_mutex
    int m_length = -1;    // guarded by m_mutex
};

// Counts what reaches the value store; a kick notice is taken as naming this session.
class KickHooks : public TestHooks {
public:
    // Atomic because the hook may run on another thread than the test that reads the count.
    std::atomic<int> custom_messages{0};
    int on_custom_message(const VYNPMessage* message) override {
        ++custom_messages;
        const std::string text(message->attr36.text1, message->attr36.len1);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a text with the marker further in still returns SUCCESS.
        return text.rfind("USER_KICKED{", 0) == 0 ? USER_KICKED : SUCCESS;
    }
};

// Fixture with a node already joined and settled. The tests therefore start from a connected
// state, with message_app as the application and kick_hooks in place of the default hooks.
class SendMessage : public ClientScenario {
protected:
    void SetUp() override {
        ClientScenario::SetUp();
        // Comes after the base set-up, which could otherwise put other hooks in its place, and
        // before the join, so that the whole session runs with it.
        ServiceHooks::install(&kick_hooks);
        const PeerAddress address = bootstrap();
        IDHTNode* node = nullptr;
        ASSERT_EQ(joinVYN(kDigest, 32, 0, &address, 1, 0, &message_app, kUser, &node), SUCCESS);
        ASSERT_TRUE(settle());
    }

    // Sends `text` to ip:port through the node interface; the transaction id.
    unsigned send_to(const std::string& ip, uint16_t port, const std::string& text,
                     int message_id = 7, const char* name = "peer-remote") {
        // Stays 0 if the call fails, since EXPECT_EQ records the failure but still returns to the
        // test.
        unsigned id = 0;
        EXPECT_EQ(g_client.SendMsgToAddress(name, ip.c_str(), port, &message_id, text.c_str(),
                                            static_cast<int>(text.size()), &answers, false, &id),
                  SUCCESS);
        return id;
    }
    unsigned send_to_node(int node, const std::string& text = "hello") {
        // The nodes of the double share one ip and differ by port, so the port alone picks the
        // receiver.
        return send_to(SuperNodeDouble::Ip(), sn.Port(node), text);
    }
    // Waits until the transaction `id` has been deleted.
    bool ended(unsigned id) {
        // The closing bracket in the pattern keeps a key that is the beginning of a longer one
        // from matching the longer one's line.
        const std::string key = TransactionMgr::instance()->make_transaction_id(id);
        return log.wait_for("[TransID=" + key + "] Deleting transc");
    }
    // One report came and every transaction, replacements too, has ended.
    bool ended_with_one_report() {
        // The order matters: the size is compared only after the transaction count has reached 0,
        // when no running transaction is left that could add a second report. Checking right after
        // wait(1) would miss a late duplicate.
        return journal.wait(1) &&
               log.wait_until([] { return TransactionMgr::instance()->transaction_count() == 0; }) &&
               journal.reports().size() == 1;
    }
    // The custom-message requests that `node` received.
    std::vector<VYNPMessage> requests_at(int node) {
        std::vector<VYNPMessage> out;
        for (const SnDatagram& d : sn.Select(request(node, METHOD_SEND_CUSTOM_MESSAGE))) {
            out.push_back(SuperNodeDouble::Decode(d));
        }
        return out;
    }

    // Declared before the two objects that keep a reference to it, so it is built before them and
    // destroyed after them.
    Journal journal;
    SendAnswers answers{journal};
    MessageApp message_app{journal};
    KickHooks kick_hooks;
};

// The plain round trip: the scripted reply has to come back under the id that the send returned,
// with the answering peer's name, ip and port, and the request must have carried the text, the
// destination name and the message id.
TEST_F(SendMessage, APeersReplyComesBackWithItsAddress) {
    sn.Script(kPeer, METHOD_SEND_CUSTOM_MESSAGE, SuperNodeDouble::MessageReply("hi back"));
    const unsigned id = send_to_node(kPeer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(journal.wait(1));
    ASSERT_TRUE(ended(id));
    const auto reports = journal.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].destination, "peer-remote");
    EXPECT_EQ(reports[0].count, 1);
    EXPECT_EQ(reports[0].id, id);
    // 7 is the default message id of send_to; the same number is looked for in the request below.
    EXPECT_EQ(reports[0].message_id, 7);
    EXPECT_EQ(reports[0].text, "hi back");
    EXPECT_TRUE(reports[0].final);
    EXPECT_EQ(reports[0].peer_name, "peer-remote");
    EXPECT_EQ(reports[0].peer_ip, SuperNodeDouble::Ip());
    EXPECT_EQ(reports[0].peer_port, sn.Port(kPeer));
    const auto sent = requests_at(kPeer);
    // Asks for at least one request rather than exactly one, so a repeated send does not fail the
    // test.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::string(sent[0].attr36.text1, sent[0].attr36.len1), "hello");
    EXPECT_EQ(std::string(sent[0].attr36.text2, sent[0].attr36.len2), "peer-remote");
    EXPECT_EQ(sent[0].attr36.number, 7u);
    EXPECT_TRUE(message_app.errors().empty());
}

// Sending to the node's own ip and port takes a local path: the sender gets its report, the
// application gets the message, and no node of the double receives a request.
TEST_F(SendMessage, AMessageToTheNodeItselfIsDeliveredWithoutADatagram) {
    message_app.reply_with("dropped");
    const unsigned id = send_to(SuperNodeDouble::Ip(), local_port, "to myself", 3, "alice");
    ASSERT_TRUE(journal.wait(1, 1));
    ASSERT_TRUE(ended(id));
    // The report comes first, so it can't contain anything the application replies.
    EXPECT_EQ(journal.order(), (std::vector<std::string>{"report", "message"}));
    const auto report = journal.reports().at(0);
    EXPECT_EQ(report.count, 1);
    // Empty but present, which marks success; the application's reply "dropped" must not turn up
    // here.
    EXPECT_EQ(report.text, "");
    EXPECT_EQ(report.peer_name, kUser);
    EXPECT_EQ(report.peer_port, local_port);
    const auto message = journal.messages().at(0);
    EXPECT_EQ(message.id, 3);
    EXPECT_EQ(message.text, "to myself");
    EXPECT_EQ(message.from_name, kUser);
    EXPECT_EQ(log.count("SendMsg to local 127.0.0.1"), 1u);
    // Goes through all nodes of the double, since a request that reached the wrong one would be
    // just as wrong as one to the peer.
    for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node) {
        EXPECT_TRUE(requests_at(node).empty()) << node;
    }
}

// Pins the size limit from both sides: 1399 characters go out and are answered, while 1400 fail
// before anything is sent. The failure still gives a transaction id, and one report with count 0
// and no text under that id.
TEST_F(SendMessage, TheLongestTextIsSentAndOneMoreFailsTheBuild) {
    struct Case {
        size_t length;
        bool sent;
    };
    for (const Case& c : {Case{1399, true}, Case{1400, false}}) {
        SCOPED_TRACE(c.length);
        // The journal keeps growing over the cases, so each one waits for a report beyond this
        // size.
        const size_t before = journal.reports().size();
        const unsigned id = send_to_node(kPeer, std::string(c.length, 'm'));
        ASSERT_TRUE(journal.wait(before + 1));
        ASSERT_TRUE(ended(id));
        const auto report = journal.reports().back();
        EXPECT_EQ(report.id, id);
        EXPECT_EQ(report.count, c.sent ? 1 : 0);
        EXPECT_EQ(report.text.has_value(), c.sent);
    }
    // Readers take at most 1400 bytes of payload, so the double sees the text only in the bytes.
    const auto sent = sn.Select(request(kPeer, METHOD_SEND_CUSTOM_MESSAGE));
    // One request for two cases proves that the text of 1400 characters never reached the wire.
    ASSERT_EQ(sent.size(), 1u) << "copies of one request are one send";
    EXPECT_NE(sent[0].bytes.find(std::string(1399, 'm')), std::string::npos);
}

// Runs one send per answer status. 302 and 404 end in a report, 401 and 410 end without one, and
// just the redirect with a next hop succeeds. The 410 has to stay last, because it logs the node
// off and a later send would no longer start from a connected node.
TEST_F(SendMessage, EachAnswerStatusEndsTheExchangeWithAtMostOneReport) {
    SnAnswer redirect = SuperNodeDouble::MessageReply("", 302);
    // The empty 302 answer becomes a usable redirect only through this next hop; the second case
    // sends the same status without one.
    redirect.next_hops = {kJoin2};
    struct Case {
        const char* name;
        int node;
        SnAnswer answer;
        // False where the exchange must end in silence; the size check then proves that no report
        // was added.
        bool reported;
        bool success;
        const char* line;  // logged on the way
    };
    const std::vector<Case> cases = {
        {"redirect", kPeer, redirect, true, true, "responseACK:302"},
        {"redirect without hop", kPeer, SuperNodeDouble::MessageReply("", 302), true, false,
         "302 without peer info"},
        {"not found", kPeer, SuperNodeDouble::MessageReply("", 404), true, false,
         "responseACK:404"},
        {"unauthorised", kJoin1, SuperNodeDouble::MessageReply("", 401), false, false,
         "rspcode = 401"},
        {"gone", kJoin1, SuperNodeDouble::MessageReply("", 410), false, false,
         "Current session is invalid"},
    };
    // Scripted once for the whole loop, but only the first case redirects there, which is why
    // exactly one request is expected at this node.
    sn.Script(kJoin2, METHOD_SEND_CUSTOM_MESSAGE, SuperNodeDouble::MessageReply("moved"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sn.Script(c.node, METHOD_SEND_CUSTOM_MESSAGE, c.answer);
        const size_t before = journal.reports().size();
        const unsigned id = send_to_node(c.node);
        // Covers the first transaction only. After a redirect the report comes from its
        // replacement, so the journal is waited on separately.
        ASSERT_TRUE(ended(id));
        ASSERT_TRUE(log.wait_for(c.line));
        if (c.reported) {
            ASSERT_TRUE(journal.wait(before + 1));
        }
        // A redirect's replacement reports on its own worker: let it end too.
        ASSERT_TRUE(log.wait_until([] {
            // The second condition lets the wait end when the 410 has taken the node out of its
            // connected state, whatever the count is then.
            return TransactionMgr::instance()->transaction_count() == 0 ||
                   g_client.get_state() != PCONNECTED;
        }));
        const auto reports = journal.reports();
        ASSERT_EQ(reports.size(), before + (c.reported ? 1 : 0));
        if (!c.reported) continue;
        EXPECT_EQ(reports.back().id, id) << "reported under the first id";
        EXPECT_EQ(reports.back().count, c.success ? 1 : 0);
        if (c.success) {
            EXPECT_EQ(reports.back().text, "moved");
            // The peer in the report is the node that finally answered, not the one the message
            // was first sent to.
            EXPECT_EQ(reports.back().peer_name, "sn-join-2");
            EXPECT_EQ(requests_at(kJoin2).size(), 1u);
        }
    }
    EXPECT_TRUE(message_app.has_error(USER_KICKED)) << "the 410 logged the node off";
}

// Two hops in a row, from the peer to the second join node and on to the bootstrap node. The id
// must survive both replacements, so a replacement has to pass on the first id rather than its
// own.
TEST_F(SendMessage, ARedirectChainStillReportsUnderTheFirstId) {
    SnAnswer to_join2 = SuperNodeDouble::MessageReply("", 302);
    to_join2.next_hops = {kJoin2};
    SnAnswer to_bootstrap = SuperNodeDouble::MessageReply("", 302);
    to_bootstrap.next_hops = {SuperNodeDouble::kBootstrap};
    sn.Script(kPeer, METHOD_SEND_CUSTOM_MESSAGE, to_join2);
    sn.Script(kJoin2, METHOD_SEND_CUSTOM_MESSAGE, to_bootstrap);
    sn.Script(SuperNodeDouble::kBootstrap, METHOD_SEND_CUSTOM_MESSAGE,
              SuperNodeDouble::MessageReply("moved twice"));
    const unsigned id = send_to_node(kPeer);
    // Waiting for the first id alone would be too early, since the replacements are transactions
    // of their own.
    ASSERT_TRUE(ended_with_one_report());
    const auto reports = journal.reports();
    EXPECT_EQ(reports[0].id, id);
    EXPECT_EQ(reports[0].text, "moved twice");
    EXPECT_EQ(reports[0].peer_name, "sn-bootstrap");
}

// A node that names itself as next hop would keep the exchange going forever without a limit.
// After 8 redirects the next one is not followed, and the sender hears of it once, as a failure
// under the first id.
TEST_F(SendMessage, APeerRedirectingToItselfEndsInOneFailureAfterTheCap) {
    SnAnswer to_itself = SuperNodeDouble::MessageReply("", 302);
    to_itself.next_hops = {kPeer};
    sn.Script(kPeer, METHOD_SEND_CUSTOM_MESSAGE, to_itself);
    const unsigned id = send_to_node(kPeer);
    ASSERT_TRUE(ended_with_one_report());
    const auto reports = journal.reports();
    EXPECT_EQ(reports[0].id, id);
    EXPECT_EQ(reports[0].count, 0);
    EXPECT_FALSE(reports[0].text.has_value());
    EXPECT_EQ(log.count("Redirected 8 times,will not follow another"), 1u);
}

// Builds the parameters by hand instead of using send_to, because the step schedule must be short
// enough for the test to sit through the whole timeout.
TEST_F(SendMessage, ASilentPeerEndsInOneFailureReport) {
    sn.Script(kPeer, METHOD_SEND_CUSTOM_MESSAGE, silent());
    auto* param = new VYN_Param_Custom_Message();
    param->set_key("peer-remote");
    param->set_data("anyone?");
    param->set_message_id(5);
    param->set_callback(&answers);
    param->set_ip(SuperNodeDouble::Ip());
    param->set_port(sn.Port(kPeer));
    param->set_transport(UDP);
    param->build_step_schedule(600);  // two sends, 500 and 1000 ms apart
    // The parameter object is handed over here and not touched or deleted by the test afterwards.
    const unsigned id = start_transaction(LOCAL_SEND_MESSAGE, param);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ended(id));
    // Read without waiting on the journal: the failure report has to be in before the
    // transaction's deletion is logged.
    const auto reports = journal.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, id);
    EXPECT_EQ(reports[0].count, 0);
    EXPECT_EQ(reports[0].message_id, 5);
    EXPECT_FALSE(reports[0].text.has_value());
    EXPECT_GT(requests_at(kPeer).size(), 1u) << "repeated before giving up";
}

// The receiving direction: the double sends, the application writes a reply, and the response
// carries it back. An untouched length gives a reply attribute even when nothing was written, with
// empty text, while a length set to 0 leaves the attribute out although "pong" is in the buffer.
// The status is 200 in each case.
TEST_F(SendMessage, APeersMessageReachesTheApplicationAndItsReplyReturns) {
    struct Case {
        const char* name;
        int length;  // what the application sets, -1: untouched
        const char* reply;
        bool attribute;
    };
    for (const Case& c : {Case{"reply", -1, "pong", true}, Case{"nothing written", -1, "", true},
                          Case{"length 0", 0, "pong", false}}) {
        SCOPED_TRACE(c.name);
        message_app.reply_with(c.reply, c.length);
        const size_t before = journal.messages().size();
        const uint32_t sent = sn.SendCustomMessage(kPeer, "127.0.0.1", local_port, "ping", 9);
        VYNPMessage response;
        ASSERT_TRUE(sn.CustomResponse(kPeer, sent, &response));
        EXPECT_EQ(response.status, 200);
        ASSERT_EQ(response.attr36.present, c.attribute);
        if (c.attribute) {
            EXPECT_EQ(std::string(response.attr36.text1, response.attr36.len1), c.reply);
            EXPECT_EQ(response.attr36.number, 9u);
            EXPECT_EQ(std::string(response.attr36.text2, response.attr36.len2), "peer-remote");
        }
        // Needs no wait, because the response has already arrived and the application is asked
        // before it is sent.
        ASSERT_EQ(journal.messages().size(), before + 1);
        const auto message = journal.messages().back();
        EXPECT_EQ(message.id, 9);
        EXPECT_EQ(message.text, "ping");
        EXPECT_EQ(message.from_name, "peer-remote");
        EXPECT_EQ(message.from_ip, SuperNodeDouble::Ip());
        EXPECT_EQ(message.from_port, sn.Port(kPeer));
    }
    // One line for each of the three cases, with the 4 bytes of "ping".
    EXPECT_EQ(log.count("Will report message:ping (4 bytes)"), 3u) << "texts are summarised";
}

// A request that comes again under the same transaction id must get the stored answer. Asking the
// application twice would deliver one message to the user two times.
TEST_F(SendMessage, ARepeatedRequestIsAnsweredAgainWithTheSameAnswerWithoutTheApplication) {
    sn.SetAcknowledge(false);  // the handler stays to hear the repeat
    message_app.reply_with("pong");
    const uint32_t sent = sn.SendCustomMessage(kPeer, "127.0.0.1", local_port, "ping", 9);
    ASSERT_TRUE(sn.CustomResponse(kPeer, sent, nullptr));
    // Matches on the transaction id too, so that only responses to this one request are compared.
    const auto answer = [&](const SnDatagram& d) {
        return response(kPeer, METHOD_SEND_CUSTOM_MESSAGE)(d) && d.transaction_id == sent;
    };
    const std::string first = sn.Select(answer).front().bytes;
    // Splits the first answer from the second; without it the wait below would be satisfied by the
    // answer that is already recorded.
    const auto repeated_at = lumavo::doubles::SnClock::now();
    // The last argument reuses the first transaction id, which makes this a repeat and not a new
    // message.
    sn.SendCustomMessage(kPeer, "127.0.0.1", local_port, "ping", 9, "", sent);
    ASSERT_TRUE(sn.WaitFor([&](const SnDatagram& d) { return answer(d) && d.time > repeated_at; }));
    for (const SnDatagram& d : sn.Select(answer)) EXPECT_EQ(d.bytes, first) << "sent unchanged";
    const VYNPMessage again = SuperNodeDouble::Decode(sn.Select(answer).back());
    EXPECT_EQ(std::string(again.attr36.text1, again.attr36.len1), "pong");
    EXPECT_EQ(journal.messages().size(), 1u);
}

// The same notice is sent by an ordinary peer and by the current super node. Both get a 200, but
// only the second one reaches the hook and raises USER_KICKED, and neither is shown to the
// application.
TEST_F(SendMessage, AKickNoticeCountsOnlyFromTheCurrentSuperNode) {
    // Makes sure that the first join node is the current super node before it sends its notice.
    ASSERT_TRUE(connected_candidate(kJoin1));
    const std::string notice =
        R"(USER_KICKED{"user":"alice","ip":"127.0.0.1","port":1,"session":"s"})";
    struct Case {
        int sender;
        bool kicked;
    };
    // The peer goes first because a recorded error stays: after the real kick, has_error would be
    // true for the other case as well.
    for (const Case& c : {Case{kPeer, false}, Case{kJoin1, true}}) {
        SCOPED_TRACE(c.sender);
        const int seen = kick_hooks.custom_messages;
        const uint32_t sent = sn.SendCustomMessage(c.sender, "127.0.0.1", local_port, notice, 1);
        VYNPMessage response;
        ASSERT_TRUE(sn.CustomResponse(c.sender, sent, &response));
        EXPECT_EQ(response.status, 200);
        // Compared as a difference, since the counter runs on over both cases.
        EXPECT_EQ(kick_hooks.custom_messages - seen, c.kicked ? 1 : 0);
        EXPECT_EQ(message_app.has_error(USER_KICKED), c.kicked);
    }
    EXPECT_TRUE(journal.messages().empty()) << "a kick notice is never an application message";
    EXPECT_EQ(log.count("not a current super node,ignore"), 1u);
    EXPECT_EQ(log.count("session\":\"s"), 0u) << "the notice is not logged whole";
}

TEST_F(SendMessage, TwoEndsMeetThroughTheRelay) {
    // The double relays what reaches its remote peer to this node: the message comes back in as a
    // peer's message, and the application's reply returns to the sender.
    sn.Relay(kPeer, "127.0.0.1", local_port);
    message_app.reply_with("relayed pong");
    const unsigned id = send_to_node(kPeer, "relayed ping");
    // Both are needed: this node is sender and receiver at once, so one report and one message
    // belong to the same exchange.
    ASSERT_TRUE(journal.wait(1, 1));
    ASSERT_TRUE(ended(id));
    const auto message = journal.messages().at(0);
    EXPECT_EQ(message.text, "relayed ping");
    EXPECT_EQ(message.from_name, kUser) << "the relay keeps the sender's peer info";
    const auto report = journal.reports().at(0);
    EXPECT_EQ(report.id, id);
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.text, "relayed pong");
    // The sender still sees the peer it addressed, although the text was written by this node's
    // own application.
    EXPECT_EQ(report.peer_name, "peer-remote");
}

}  // namespace
}  // namespace clienttest
