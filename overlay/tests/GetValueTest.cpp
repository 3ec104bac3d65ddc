// Looking values up through Local_Get_Value against the super-node double: the answers a
// callback sees, failures, the move to another super node, cancels, and lookups made for a
// message to a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ClientScenarioSupport.h"
#include "ValueObjects.h"
#include "src/worker/VYNDispatcher.h"
#include "transaction/AuthenticateToSN.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionStarter.h"
#include "transaction/TransactionTemplate.h"
#include "transaction/TransactionType.h"
#include "transaction/VYNParam.h"

namespace clienttest {
namespace {

using lumavo::doubles::SnLookupAnswer;
using lumavo::doubles::SnLookupResponse;

// Looks up the key "bob" through LOCAL_GET_VALUE transactions and checks what the callback is
// told. A test scripts the super-node double, starts a lookup through the fixture, waits for the
// expected number of calls and then until no transaction is left, so that one call too many would
// show as well. In the recorded calls status 0 carries new values, and status 1 with a null value
// ends the lookup or reports its failure. Where a lookup serves a message, SendProbe takes the
// place of the sending transaction and records each start.
constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
// Keeps a null value apart from an empty text in the recorded calls.
constexpr const char* kNull = "<null>";

// One call of a callback: status (or 1 for a message's failure), value, owner, id.
struct Call {
    int status = 0;
    std::string value;
    std::string owner;
    unsigned id = 0;
    // Compares status and value only; tests check the owner and the id separately where they
    // matter.
    bool operator==(const std::pair<int, std::string>& expected) const {
        return status == expected.first && value == expected.second;
    }
};

// Collects calls made on the framework's threads while the test's own thread waits for them and
// reads them.
class Calls {
public:
    void add(Call call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Returns a copy, so a test can walk through it while further calls still come in.
    std::vector<Call> get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Satisfied by n calls or more, and false when the time runs out. An exact count needs idle()
    // afterwards. The condition locks m_mutex through get(), so the caller must not hold it.
    bool wait(size_t n) {
        return LineLog::instance().wait_until([&] { return get().size() >= n; });
    }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class GetAnswers : public IGetValueCallBack, public Calls {
public:
    std::atomic<bool> stop_at_first{false};  // clears the continue flag in the first call
    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           NodeName* owner, unsigned id, bool* proceed) override {
        EXPECT_STREQ(key, "bob");
        // The value is built from its length and not up to a zero, so a zero byte passed on to the
        // callback would show in the comparison. The owner's name is read with a bound, because it
        // may fill its array without a terminating zero.
        add({status, value ? std::string(value, static_cast<size_t>(length)) : kNull,
             std::string(owner->name, strnlen(owner->name, sizeof owner->name)), id});
        // The exchange lets only one call clear the flag, even if several arrive together.
        if (stop_at_first.exchange(false)) *proceed = false;
        return 0;
    }
};

class SendAnswers : public ISendMessageCallBack, public Calls {
public:
    int OnSendMessageResponse(NodeName* destination, PeerAddress*, int count, unsigned id, int*,
                              const char* data, int, bool final, bool*) override {
        EXPECT_STREQ(destination->name, "bob");
        // Fits a message report into the same record: the final flag becomes status 1 and the
        // address count is kept as text in the owner field.
        add({final ? 1 : 0, data ? data : kNull, std::to_string(count), id});
        return 0;
    }
};

class ValueHooks : public TestHooks {
public:
    std::atomic<int> answers{0};
    int on_set_response(const VYNPMessage&) override { return ++answers; }
};

// Stands in for the message transaction: records where each send went, under which id and to
// which callback, and ends.
class SendProbe : public Transaction_Template<VYN_Param_Custom_Message> {
public:
    // The records are static because the factory makes the probes and each deletes itself in
    // run(), so a test never holds one to ask.
    static inline std::mutex mutex;
    static inline std::vector<std::string> started;  // "ip:port|ori id|data"
    static inline std::vector<ISendMessageCallBack*> callbacks;

    std::string get_name() const override { return "SendProbe"; }
    // Accepts any state of the node, so a send that was started always reaches run() and is
    // recorded.
    int check_state(LocalNode*) override { return SUCCESS; }
    int excute() override { return SUCCESS; }
    int run() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const VYN_Param_Custom_Message* p = get_param();
            started.push_back(p->get_ip() + ":" + std::to_string(p->get_port()) + "|" +
                              std::to_string(p->get_ori_transaction_id()) + "|" + p->get_data());
            callbacks.push_back(p->get_callback());
        }
        // Stands after the block that holds the lock, and nothing of the object, its parameter
        // included, may be used from here on.
        delete this;
        return SUCCESS;
    }
    static Transaction* make() { return new SendProbe(); }
    static std::vector<std::string> starts() {
        std::lock_guard<std::mutex> lock(mutex);
        return started;
    }
};

// The id is the answer's place in the sequence, whatever order it is sent in. as_node lets one
// script answer in the name of several super nodes. An empty text makes the answer a miss.
SnLookupResponse value(uint32_t id, const std::string& text = "", int as_node = -1) {
    SnLookupResponse response;
    response.response_id = id;
    response.text = text;
    response.as_node = as_node;
    return response;
}

// Differs from the miss that value(id) gives: here the resource object itself is left out, which
// the lookup treats as an error.
SnLookupResponse bare(uint32_t id) {
    SnLookupResponse response = value(id);
    response.bare = true;
    return response;
}

// The id of the end tells how many answers there are. An end with id 3 that arrives after answer 1
// shows that answer 2 is still due, so the lookup has to wait before it reports the end.
SnLookupResponse end(uint32_t id) {
    SnLookupResponse response;
    response.response_id = id;
    response.last = true;
    response.proceed = false;
    return response;
}

// A single answer with an error code, optionally offering other super nodes to go on to.
SnLookupResponse status(int code, std::vector<int> next_hops = {}) {
    SnLookupResponse response;
    response.status = code;
    response.response_id = 1;
    response.next_hops = std::move(next_hops);
    return response;
}

// With `once` the script serves one request and later ones get the double's ordinary answer;
// otherwise it stays for the requests that follow. No responses at all make the node silent.
SnLookupAnswer answer(std::vector<SnLookupResponse> responses, bool once = false) {
    SnLookupAnswer out;
    out.responses = std::move(responses);
    out.once = once;
    return out;
}

// values({"a", "b"}) gives {"resource":[{"value":"a"},{"value":"b"}]}. The texts are put in
// without escaping, so they must not contain quotes or backslashes.
std::string values(std::initializer_list<const char*> texts) {
    std::string json = R"({"resource":[)";
    for (const char* text : texts) {
        // The text ends in '[' before the first entry and in '}' after each one, so a comma is set
        // only between two entries.
        if (json.back() == '}') json += ',';
        json += std::string(R"({"value":")") + text + R"("})";
    }
    return json + "]}";
}

class GetValue : public ClientScenario {
protected:
    void SetUp() override {
        ClientScenario::SetUp();
        // Installed before the join, so the hooks already see what the join sets off. Joining and
        // settling then give the tests a quiet start for their counts.
        ServiceHooks::install(&value_hooks);
        ASSERT_EQ(join(), SUCCESS);
        ASSERT_TRUE(settle());
    }

    // Starts a lookup of "bob" toward `node` as the value store does: ids stored before the
    // dispatch. A follow-up makes it a lookup for a message.
    unsigned lookup(int node, IGetValueCallBack* callback,
                    VYN_Param_Custom_Message* follow = nullptr, int32_t timeout_ms = 0,
                    uint16_t port = 0) {
        auto* param = new VYN_Param_Lookup();
        param->set_object(valuetest::value_lookup("bob"));
        param->set_callback(callback);
        param->set_ip(SuperNodeDouble::Ip());
        // Another port than the node's own lets a test aim the lookup elsewhere, for example at
        // the client itself.
        param->set_port(port != 0 ? port : sn.Port(node));
        // 0 keeps the usual schedule; tests with a silent node pass 300 ms so that the lookup
        // gives up soon.
        if (timeout_ms > 0) param->build_step_schedule(timeout_ms);
        uint32_t id = 0;
        Transaction* transaction =
            TransactionMgr::instance()->create_transaction(LOCAL_GET_VALUE, &id);
        EXPECT_NE(transaction, nullptr);
        // The id has to be in the parameter, and below in the follow-up, before the dispatch: from
        // then on a worker may send the request and handle answers that refer to it.
        param->set_transaction_id(id);
        if (follow != nullptr) {
            // Ties the sends to this lookup: they and the failure report carry its id and not one
            // of their own.
            follow->set_ori_transaction_id(id);
            param->set_next_param(follow);
        }
        EXPECT_TRUE(transaction->adopt_param(param));
        // From here the transaction runs on a worker and may end at any time, so it is not touched
        // again; the returned id is a local copy.
        VYNDispatcher::instance()->dispatch(transaction);
        return id;
    }

    // A message "hello" to the owner of "bob", reported to `callback`.
    static VYN_Param_Custom_Message* message_to_bob(ISendMessageCallBack* callback) {
        // Not freed by the test: lookup() hands it on as the next parameter of the lookup.
        auto* follow = new VYN_Param_Custom_Message();
        follow->set_key("bob");
        follow->set_data("hello");
        follow->set_message_id(7);
        follow->set_callback(callback);
        return follow;
    }

    // Publishes "bob" at join 1 the way the value store does (compressed JSON text); its id.
    unsigned publish_bob() {
        const std::string text =
            R"({"key":"bob","value":"sip:bob@10.0.0.7","owner":"bob","type":"sip"})";
        auto* param = new VYN_Param_Publish();
        param->set_object(valuetest::publication("bob", text));
        param->set_ignore_response(1);
        param->set_ip(SuperNodeDouble::Ip());
        param->set_port(sn.Port(kJoin1));
        const unsigned id = start_transaction(LOCAL_SET_VALUE, param);
        EXPECT_NE(id, 0u);
        // Waits until the double holds the value, so that a lookup started right after this cannot
        // miss it.
        EXPECT_TRUE(log.wait_until([&] { return sn.StoredValue("bob", nullptr); }));
        return id;
    }

    // Lookup requests `node` received, by transaction id.
    size_t lookups_at(int node) {
        // A request that is sent again keeps its transaction id, so the set counts it once and the
        // result is the number of lookups, not of datagrams.
        std::set<uint32_t> ids;
        for (const SnDatagram& d : sn.Select(request(node, METHOD_LOOKUP_OBJECT)))
            ids.insert(d.transaction_id);
        return ids.size();
    }
    // The cancel transactions `node` received: id -> the id each one names.
    std::map<uint32_t, uint32_t> cancels_at(int node) {
        // A repeated cancel overwrites its own entry, so the map's size is the number of separate
        // cancels.
        std::map<uint32_t, uint32_t> cancels;
        for (const SnDatagram& d : sn.Select(request(node, METHOD_CANCEL)))
            cancels[d.transaction_id] = SuperNodeDouble::Decode(d).attr38.value;
        return cancels;
    }
    // Logins `node` received (the join's and the new logins, which are try logins).
    size_t logins_at(int node) {
        // Tests only check that this grew since an earlier reading and do not rely on an exact
        // number.
        return count(request(node, METHOD_AUTHENTICATE)) +
               count(request(node, METHOD_TRY_AUTHENTICATE));
    }
    bool idle() {
        // Once no transaction is left, no lookup can call back any more; that is why tests count
        // calls only after this.
        return log.wait_until([] { return TransactionMgr::instance()->transaction_count() == 0; });
    }

    ValueHooks value_hooks;
};

TEST_F(GetValue, APublishedValueIsDeliveredOnceAndThenTheLookupEnds) {
    publish_bob();
    GetAnswers answers;
    const unsigned id = lookup(kJoin1, &answers);
    ASSERT_TRUE(answers.wait(2));
    ASSERT_TRUE(idle());
    const auto calls = answers.get();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, 0);
    // The published object comes back whole, as the single entry of a resource list.
    EXPECT_EQ(
        calls[0].value,
        R"({"resource":[{"key":"bob","value":"sip:bob@10.0.0.7","owner":"bob","type":"sip"}]})");
    EXPECT_EQ(calls[0].owner, "sn-join-1");
    EXPECT_TRUE(calls[1] == std::make_pair(1, std::string(kNull)));
    for (const Call& call : calls) EXPECT_EQ(call.id, id);
    const auto sent = sn.Select(request(kJoin1, METHOD_LOOKUP_OBJECT));
    ASSERT_FALSE(sent.empty());
    const VYNPMessage request = SuperNodeDouble::Decode(sent.front());
    EXPECT_EQ(std::string(request.attr12.name.text, 3), "bob");
    EXPECT_GE(value_hooks.answers.load(), 2) << "every answer reaches the value store";
}

TEST_F(GetValue, AnswerSequencesReachTheCallbackAsNewValuesThenOneEnd) {
    const std::string a = values({"a"});
    const std::string ab = values({"a", "b"});
    struct Case {
        const char* name;
        std::vector<SnLookupResponse> responses;
        std::vector<std::pair<int, std::string>> expected;
        // A log line that shows which way the lookup took, since cases with similar calls end for
        // different reasons.
        const char* line;
    };
    // Responses are sent in the order listed. A value counts as new once per lookup: after "a",
    // the second node's list of "a" and "b" delivers only "b", and a late repeat of "a" causes no
    // call at all. The text is read up to a zero byte, so what follows it is not delivered. An
    // answer without resource objects ends the lookup at once, and the values sent after it are no
    // longer reported.
    const Case cases[] = {
        {"the end arrives second of three",
         {value(1, a), end(3), value(2, values({"b"}))},
         {{0, a}, {0, values({"b"})}, {1, kNull}},
         "Delay end transaction"},
        {"a miss", {value(1), end(2)}, {{1, kNull}}, "Resource missed on sn-join-1"},
        {"the same value from two super nodes",
         {value(1, a, kJoin1), value(2, ab, kJoin2), end(3)},
         {{0, a}, {0, values({"b"})}, {1, kNull}},
         "Value a has been processed before,ignore it"},
        {"a zero byte inside the value",
         {value(1, a + std::string("\0x", 2)), end(2)},
         {{0, a}, {1, kNull}},
         "Normal end transaction"},
        {"an answer without resource objects, then values",
         {bare(1), value(2, a), end(3)},
         {{1, kNull}},
         "Error,lookup response 200OK without any resource"},
        {"only a repeat after the end",
         {value(1, a, kJoin1), end(3), value(2, a, kJoin2)},
         {{0, a}, {1, kNull}},
         "Delay end transaction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is searched for after each case, so lines of the case before must be gone.
        log.clear();
        sn.ScriptLookup(kJoin1, answer(c.responses));
        GetAnswers answers;
        lookup(kJoin1, &answers);
        ASSERT_TRUE(answers.wait(c.expected.size()));
        ASSERT_TRUE(idle());
        const auto calls = answers.get();
        ASSERT_EQ(calls.size(), c.expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_TRUE(calls[i] == c.expected[i])
                << i << ": " << calls[i].status << " " << calls[i].value;
        }
        EXPECT_GE(log.count(c.line), 1u);
    }
}

TEST_F(GetValue, ARefusalOrARedirectIsOneFailureReportWithoutAMove) {
    for (int code : {302, 404}) {
        SCOPED_TRACE(code);
        // The answer offers join 2 as the next hop, so a lookup that followed it would be seen
        // there.
        sn.ScriptLookup(kJoin1, answer({status(code, {kJoin2})}));
        GetAnswers answers;
        const unsigned id = lookup(kJoin1, &answers);
        ASSERT_TRUE(answers.wait(1));
        ASSERT_TRUE(idle());
        const auto calls = answers.get();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0] == std::make_pair(1, std::string(kNull)));
        // No owner is given on a refusal, whereas the end of an answered lookup names the super
        // node.
        EXPECT_EQ(calls[0].owner, "");
        EXPECT_EQ(calls[0].id, id);
    }
    EXPECT_EQ(lookups_at(kJoin2), 0u) << "a lookup does not follow redirects";
}

TEST_F(GetValue, A401FromTheAccessSuperNodeLogsInAgainAndGoesOnUnderTheOriginalId) {
    const size_t logins = logins_at(kJoin1);
    // Only the first lookup meets the 401; the one sent after the new login gets the ordinary
    // answer, here a miss.
    sn.ScriptLookup(kJoin1, answer({status(401)}, true));
    GetAnswers answers;
    const unsigned id = lookup(kJoin1, &answers);
    ASSERT_TRUE(answers.wait(1));
    ASSERT_TRUE(idle());
    EXPECT_GT(logins_at(kJoin1), logins);
    // Two ids on the wire: the refused lookup and its replacement. The callback is still told the
    // first id, the only one the caller knows.
    EXPECT_EQ(lookups_at(kJoin1), 2u);
    const auto calls = answers.get();
    ASSERT_EQ(calls.size(), 1u) << "the replacement's miss and end";
    EXPECT_TRUE(calls[0] == std::make_pair(1, std::string(kNull)));
    EXPECT_EQ(calls[0].owner, "sn-join-1");
    EXPECT_EQ(calls[0].id, id);
}

// A login that finds another one running cannot be sent; the lookup waiting behind it still ends.
class BusyLogin : public Authenticate_To_SN {
public:
    static Transaction* make() { return new BusyLogin(); }
    int excute() override {
        g_client.take_authenticated();  // another login holds the token
        return Authenticate_To_SN::excute();
    }
};

TEST_F(GetValue, ALookupWaitingForALoginThatCannotRunReportsOneFailure) {
    sn.ScriptLookup(kJoin1, answer({status(401)}, true));
    // set_maker hands back the maker it replaces, which is needed to undo the change.
    const auto login_maker = TransactionFactory::set_maker(AUTHENTICATE_TO_SN, &BusyLogin::make);
    GetAnswers answers;
    const unsigned id = lookup(kJoin1, &answers);
    const bool reported = answers.wait(1);
    // Put back before the assertions, because a failed one returns at once and would leave
    // BusyLogin in place for the tests that follow.
    TransactionFactory::set_maker(AUTHENTICATE_TO_SN, login_maker);
    ASSERT_TRUE(reported);
    ASSERT_TRUE(idle());
    const auto calls = answers.get();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0] == std::make_pair(1, std::string(kNull)));
    EXPECT_EQ(calls[0].id, id);
    EXPECT_EQ(lookups_at(kJoin1), 1u) << "the replacement was never sent";
}

TEST_F(GetValue, A410LogsTheNodeOff) {
    sn.ScriptLookup(kJoin1, answer({status(410)}));
    GetAnswers answers;
    lookup(kJoin1, &answers);
    // The application's error report marks the end of the logging off, so the state is read only
    // after it.
    ASSERT_TRUE(log.wait_until([&] { return app.has_error(USER_KICKED); }));
    EXPECT_EQ(g_client.get_state(), PDISCONNECTED);
    EXPECT_GE(value_hooks.presence_stops.load(), 1);
}

TEST_F(GetValue, ASilentSuperNodeIsLeftForAnotherUnderTheOriginalId) {
    const size_t logins = logins_at(kJoin1);
    sn.ScriptLookup(kJoin2, answer({}));
    GetAnswers answers;
    // The lookup starts at join 2, which stays silent. After 300 ms the client logs in again and
    // repeats the lookup at join 1, whose name in the report shows who answered.
    const unsigned id = lookup(kJoin2, &answers, nullptr, 300);
    ASSERT_TRUE(answers.wait(1));
    ASSERT_TRUE(idle());
    EXPECT_GT(logins_at(kJoin1), logins);
    EXPECT_EQ(lookups_at(kJoin1), 1u);
    const auto calls = answers.get();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, "sn-join-1");
    EXPECT_EQ(calls[0].id, id);
}

class CancelAnswer : public ICancelCallback {
public:
    std::atomic<unsigned> id{0};
    std::atomic<int> calls{0};
    int OnCancel(unsigned transaction_id, int) override {
        // The id is stored before the counter goes up, so whoever sees the call counted also sees
        // its id.
        id = transaction_id;
        ++calls;
        return 0;
    }
};

TEST_F(GetValue, ACancelOfTheOriginalIdReachesTheLookupThatReplacedIt) {
    // Join 1 is silent as well, so the replacement is still waiting when the cancel comes.
    sn.ScriptLookup(kJoin1, answer({}));
    sn.ScriptLookup(kJoin2, answer({}));
    GetAnswers answers;
    const unsigned id = lookup(kJoin2, &answers, nullptr, 300);
    // The cancel must not come earlier: until the replacement has reached join 1, it would meet
    // the first lookup and not the case under test.
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_LOOKUP_OBJECT)));
    CancelAnswer cancelled;
    g_client.Cancel(id, &cancelled);
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_CANCEL)));
    ASSERT_TRUE(idle());
    EXPECT_EQ(cancelled.calls.load(), 1);
    EXPECT_EQ(cancelled.id.load(), id);
    // A cancelled lookup reports nothing to its value callback; only the cancel callback is
    // called.
    EXPECT_TRUE(answers.get().empty());
    const auto cancels = cancels_at(kJoin1);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_NE(cancels.begin()->second, id) << "the replacement is cancelled under its own id";
    // The silent node that was left gets no cancel for the first lookup.
    EXPECT_EQ(count(request(kJoin2, METHOD_CANCEL)), 0u);
}

TEST_F(GetValue, APublicationCancelledByTheApplicationTellsTheSuperNode) {
    // Without an answer the publication stays open and can be cancelled. The double stores the
    // value all the same, which publish_bob() waits for.
    sn.Script(kJoin1, METHOD_PUBLISH_OBJECT, silent());
    const unsigned id = publish_bob();
    CancelAnswer cancelled;
    g_client.Cancel(id, &cancelled);
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_CANCEL)));
    ASSERT_TRUE(idle());
    EXPECT_EQ(cancelled.calls.load(), 1);
    EXPECT_EQ(cancelled.id.load(), id);
    const auto cancels = cancels_at(kJoin1);
    ASSERT_EQ(cancels.size(), 1u);
    // This transaction was never replaced, so the super node is told the very id the application
    // used.
    EXPECT_EQ(cancels.begin()->second, id);
}

TEST_F(GetValue, ClearingTheContinueFlagCancelsOnceAtTheSuperNode) {
    publish_bob();
    GetAnswers answers;
    answers.stop_at_first = true;
    const unsigned id = lookup(kJoin1, &answers);
    ASSERT_TRUE(sn.WaitFor(request(kJoin1, METHOD_CANCEL)));
    ASSERT_TRUE(idle());
    const auto cancels = cancels_at(kJoin1);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels.begin()->second, id);
    EXPECT_EQ(log.count("Canceling remote transaction"), 1u);
    const auto calls = answers.get();
    // Stopping through the flag also drops the closing report: the call with the value is the only
    // one.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].status, 0);
}

TEST_F(GetValue, ALookupSentToTheNodeItselfEndsWithOneFailureReport) {
    GetAnswers answers;
    // The double's address with the client's own port makes the client the receiver of its own
    // lookup.
    lookup(kJoin1, &answers, nullptr, 0, local_port);
    ASSERT_TRUE(answers.wait(1));
    ASSERT_TRUE(idle());
    EXPECT_EQ(answers.get().size(), 1u);
    EXPECT_EQ(answers.get()[0].status, 1);
    EXPECT_TRUE(log.wait_for("Transaction may be in recursive state,stop now"));
}

class MessageLookup : public GetValue {
protected:
    void SetUp() override {
        GetValue::SetUp();
        {
            std::lock_guard<std::mutex> lock(SendProbe::mutex);
            // The lists are static and outlive a test, so sends of an earlier one would be counted
            // here.
            SendProbe::started.clear();
            SendProbe::callbacks.clear();
        }
        m_previous = TransactionFactory::set_maker(LOCAL_SEND_MESSAGE, &SendProbe::make);
    }
    void TearDown() override {
        // The fixture is wound down first, so a send that starts during that still gets the probe;
        // only then does the real maker return.
        GetValue::TearDown();
        TransactionFactory::set_maker(LOCAL_SEND_MESSAGE, m_previous);
    }

private:
    TransactionFactory::Maker m_previous = nullptr;
};

TEST_F(MessageLookup, EveryNewAddressGetsTheMessageOnce) {
    const std::string host = "host:UDP:127.0.0.1:5001";
    const std::string relay = "relay:UDP:127.0.0.1:5002";
    // Three addresses, two of them different: the host named again in the second answer must not
    // lead to a third send.
    sn.ScriptLookup(kJoin1, answer({value(1, values({host.c_str(), relay.c_str()})),
                                    value(2, values({host.c_str()})), end(3)}));
    SendAnswers sends;
    // There is no value callback: the addresses found go to the message, and its own callback
    // hears of the outcome.
    const unsigned id = lookup(kJoin1, nullptr, message_to_bob(&sends));
    ASSERT_TRUE(log.wait_until([] { return SendProbe::starts().size() >= 2; }));
    ASSERT_TRUE(idle());
    const std::string ori = "|" + std::to_string(id) + "|hello";
    auto starts = SendProbe::starts();  // the sends run on their own workers, in any order
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::string>{"127.0.0.1:5001" + ori, "127.0.0.1:5002" + ori}));
    std::lock_guard<std::mutex> lock(SendProbe::mutex);
    for (ISendMessageCallBack* callback : SendProbe::callbacks) EXPECT_EQ(callback, &sends);
    EXPECT_TRUE(sends.get().empty()) << "the sends report, the lookup does not";
}

TEST_F(MessageLookup, ALookupThatEndsBeforeAnySendReportsOneFailure) {
    struct Case {
        const char* name;
        std::vector<SnLookupResponse> responses;
        int32_t timeout_ms;
    };
    // None of these texts holds an address to send to, so no send exists that could report and the
    // lookup has to do it, exactly once. In the third case the end with id 2 comes first and the
    // report waits for answer 1. In the last one no end comes at all, so the 300 ms time-out
    // brings the report.
    const Case cases[] = {
        {"the end alone", {end(1)}, 0},
        {"no usable address, then the end", {value(1, values({"host:nowhere"})), end(2)}, 0},
        {"the end first, then no usable address", {end(2), value(1, values({"relay:"}))}, 0},
        {"no usable address, then silence", {value(1, values({"host:nowhere"}))}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sn.ScriptLookup(kJoin1, answer(c.responses));
        SendAnswers sends;
        const unsigned id = lookup(kJoin1, nullptr, message_to_bob(&sends), c.timeout_ms);
        ASSERT_TRUE(sends.wait(1));
        ASSERT_TRUE(idle());
        const auto calls = sends.get();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].status, 1) << "final";
        EXPECT_EQ(calls[0].value, kNull);
        EXPECT_EQ(calls[0].id, id);
    }
    // Checked once for all cases, since the list is emptied only in SetUp.
    EXPECT_TRUE(SendProbe::starts().empty());
}

}  // namespace
}  // namespace clienttest
